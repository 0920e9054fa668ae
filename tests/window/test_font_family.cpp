/*
 * Checks which family choose_font_family picks from a list of installed font names. Qt Test runs
 * choose once for each row of choose_data, without a GUI application.
 */
#include "window/window_fonts.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestFontFamily : public QObject {
    Q_OBJECT

private slots:
    void choose_data() {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("family");

        QTest::newRow("both Korean faces") << QStringList{u"Arial"_s, u"맑은 고딕"_s, u"나눔고딕"_s} << u"나눔고딕"_s;
        QTest::newRow("Malgun on a Korean Windows") << QStringList{u"Arial"_s, u"맑은 고딕"_s} << u"맑은 고딕"_s;
        QTest::newRow("Malgun on another Windows") << QStringList{u"Arial"_s, u"Malgun Gothic"_s} << u"Malgun Gothic"_s;
        // Malgun Gothic stands first in this list, so the pick follows the function's own
        // preference and not the order of the installed names.
        QTest::newRow("Nanum by its English name before Malgun")
            << QStringList{u"Malgun Gothic"_s, u"NanumGothic"_s} << u"NanumGothic"_s;
        QTest::newRow("neither") << QStringList{u"Arial"_s, u"Noto Sans CJK KR"_s} << u"Arial"_s;
        // Each name only begins like a wanted one, so a prefix match would fail here. Arial is
        // returned although it is not installed.
        QTest::newRow("a near name is another face")
            << QStringList{u"NanumGothicCoding"_s, u"Malgun Gothic Semilight"_s} << u"Arial"_s;
        QTest::newRow("nothing installed") << QStringList{} << u"Arial"_s;
    }

    void choose() {
        QFETCH(QStringList, installed);
        QFETCH(QString, family);
        QCOMPARE(choose_font_family(installed), family);
    }
};

QTEST_GUILESS_MAIN(TestFontFamily)
#include "test_font_family.moc"
