#include "tests/support/controller_harness.h"

#include "app/qt_translations.h"
#include "i18n/language_table.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QAction* language_entry(const ControllerHarness& h, const QString& code) {
    return h.widget<QMenu>(u"lang_menu"_s)->findChild<QAction*>(u"lang_"_s + code.toLower());
}

QStringList checked_entries(const ControllerHarness& h) {
    QStringList checked;
    for (const QString& code : language_codes()) {
        if (language_entry(h, code)->isChecked())
            checked.append(code);
    }
    return checked;
}

// What Qt's own file dialog shows above its list, and its cancel button.
QStringList file_dialog_words() {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const auto* buttons = dialog.findChild<QDialogButtonBox*>(u"buttonBox"_s);
    return {dialog.findChild<QLabel*>(u"lookInLabel"_s)->text(), buttons->button(QDialogButtonBox::Cancel)->text()};
}

} // namespace

// The Language menu: its mark on the language in use, and Qt's own words (file dialogs, standard buttons) that
// follow the choice.
class TestLanguageChoice : public QObject {
    Q_OBJECT

private slots:
    void the_menu_marks_the_language_in_use() {
        ControllerOptions options = ControllerHarness::fast_options();
        options.locale_name = u"ja_JP"_s;
        ControllerHarness h(options);
        QCOMPARE(checked_entries(h), QStringList{u"JA"_s});
        for (const QString& code : language_codes()) {
            language_entry(h, code)->trigger();
            QCOMPARE(h.controller->current_language(), code);
            QCOMPARE(checked_entries(h), QStringList{code});
        }
        // Choosing the language in use again leaves it marked.
        language_entry(h, u"VI"_s)->trigger();
        QCOMPARE(checked_entries(h), QStringList{u"VI"_s});
    }

    // Qt has no Vietnamese of its own: there Qt's words stay English.
    void qt_words_follow_the_language_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("KO") << u"KO"_s << QStringList{u"다음에서 찾기:"_s, u"취소"_s};
        QTest::newRow("EN") << u"EN"_s << QStringList{u"Look in:"_s, u"Cancel"_s};
        QTest::newRow("ZH") << u"ZH"_s << QStringList{u"查找范围："_s, u"取消"_s};
        QTest::newRow("JA") << u"JA"_s << QStringList{u"アドレス:"_s, u"キャンセル"_s};
        QTest::newRow("VI") << u"VI"_s << QStringList{u"Look in:"_s, u"Cancel"_s};
    }
    void qt_words_follow_the_language() {
        QFETCH(QString, code);
        QFETCH(QStringList, words);
        ControllerHarness h;
        // From another language first, so that each row switches.
        language_entry(h, code == u"KO"_s ? u"JA"_s : u"KO"_s)->trigger();
        language_entry(h, code)->trigger();
        QCOMPARE(file_dialog_words(), words);
    }

    // Once the window is gone, Qt speaks English again.
    void the_window_takes_its_translation_with_it() {
        {
            ControllerHarness h;
            language_entry(h, u"ZH"_s)->trigger();
            QCOMPARE(file_dialog_words().value(1), u"取消"_s);
        }
        QCOMPARE(file_dialog_words().value(1), u"Cancel"_s);
    }

    // translations/ beside the program comes first: the Windows installer puts Qt's files there (and the Windows
    // build beside its programs and tests); on Linux Qt's own folder has them.
    void the_folder_beside_the_program_comes_first() {
        QCOMPARE(qt_translation_folders().value(0), QCoreApplication::applicationDirPath() + u"/translations"_s);
        QString qt_folder;
        for (const QString& folder : qt_translation_folders()) {
            if (qt_folder.isEmpty() && QFile::exists(folder + u"/qtbase_ja.qm"_s))
                qt_folder = folder;
        }
        QVERIFY2(!qt_folder.isEmpty(), qPrintable(qt_translation_folders().join(u", "_s)));
        QTemporaryDir beside;
        QVERIFY(beside.isValid());
        // A stand-in that tells itself apart: the Japanese file under the Korean name.
        QVERIFY(QFile::copy(qt_folder + u"/qtbase_ja.qm"_s, beside.filePath(u"qtbase_ko.qm"_s)));
        QtTranslations words({beside.path(), qt_folder});
        QVERIFY(words.use_language(u"KO"_s));
        QCOMPARE(words.file_in_use(), beside.filePath(u"qtbase_ko.qm"_s));
        QCOMPARE(file_dialog_words().value(1), u"キャンセル"_s);
        QVERIFY(words.use_language(u"ZH"_s)); // none beside: the next folder
        QCOMPARE(words.file_in_use(), qt_folder + u"/qtbase_zh_CN.qm"_s);
        QVERIFY(!words.use_language(u"EN"_s));
        QCOMPARE(words.file_in_use(), QString());
        QCOMPARE(file_dialog_words().value(1), u"Cancel"_s);
    }
};

QTEST_MAIN(TestLanguageChoice)
#include "test_language_choice.moc"
