#include "app/ui_poster.h"
#include "tests/support/controller_harness.h"

#include <QLineEdit>
#include <QTest>

#include <thread>

using namespace std::chrono_literals;

// Workers hand their work to the UI thread in order, and never touch a controller that is gone.
class TestPosting : public QObject {
    Q_OBJECT

private slots:
    void tasks_run_on_the_ui_thread_in_the_order_posted() {
        QObject receiver;
        auto poster = std::make_shared<UiPoster>(&receiver);
        QList<int> order;
        bool all_on_ui_thread = true;
        std::thread worker([&] {
            for (int i = 0; i < 500; ++i)
                poster->post([&, i] {
                    order.append(i);
                    all_on_ui_thread &= QThread::currentThread() == qApp->thread();
                });
        });
        worker.join();
        QTRY_COMPARE(order.size(), 500);
        for (int i = 0; i < order.size(); ++i)
            QCOMPARE(order[i], i);
        QVERIFY(all_on_ui_thread);
    }

    void nothing_runs_once_detached() {
        QObject receiver;
        UiPoster poster(&receiver);
        bool ran = false;
        poster.post([&ran] { ran = true; });
        poster.detach();
        QTRY_VERIFY(ran); // posted before the detach
        ran = false;
        poster.post([&ran] { ran = true; });
        // A marker queued to the same receiver after it: once the marker has run, the post would have too.
        bool marker = false;
        QMetaObject::invokeMethod(
            &receiver, [&marker] { marker = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(marker);
        QVERIFY(!ran);
    }

    // The window closes while a worker counts down and another waits for an answer: they finish on their
    // own without touching the freed controller (run under a memory checker to see the difference).
    void workers_outlive_the_window() {
        auto h = std::make_unique<ControllerHarness>();
        h->sim->set_options([] {
            SimOptions silent;
            silent.silent = true;
            return silent;
        }());
        QVERIFY(h->connect_sim());
        h->widget<QLineEdit>(QStringLiteral("time_entry"))->setText(QStringLiteral("300"));
        QTest::keyClick(h->widget<QLineEdit>(QStringLiteral("time_entry")), Qt::Key_Return);
        h->controller->set_exec_mode(false);
        h->click(QStringLiteral("takeoff_btn"));
        h->click(QStringLiteral("hover_btn"));
        h->click(QStringLiteral("run_que_btn"));
        QTRY_VERIFY(!h->sim->received().isEmpty()); // the runner waits for an answer that never comes
        const std::shared_ptr<const SharedState> shared = h->controller->shared_state();
        QCOMPARE(shared->running_workers.load(), 1);
        h->window.reset();
        // The read times out and the runner ends, posting into the void.
        QTRY_COMPARE_WITH_TIMEOUT(shared->running_workers.load(), 0, 10000);
        h.reset();
    }
};

QTEST_MAIN(TestPosting)
#include "test_posting.moc"
