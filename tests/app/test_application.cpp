/*
 * Checks that an exception thrown in one timer's handler leaves the event loop running, so that a
 * later timer still fires; main builds Application itself, since its behaviour is what is tested.
 */
#include "app/application.h"

#include <QTest>
#include <QTimer>

#include <stdexcept>

class TestApplication : public QObject {
    Q_OBJECT

private slots:
    void a_failing_handler_does_not_end_the_event_loop() {
        bool later_ran = false;
        QTimer::singleShot(0, this, [] { throw std::runtime_error("handler failed"); });
        QTimer::singleShot(5, this, [&later_ran] { later_ran = true; });
        QTRY_VERIFY(later_ran);
    }
};

int main(int argc, char* argv[]) {
    Application app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_application.moc"
