// Background calls: one thread per call, results and progress on the GUI thread, failures in the status line.
#include "app/window/roz_edere_zerodo.h"
#include "tests/app_support/test_gate_p.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <type_traits>

using namespace vev;

namespace {

// Lets a worker wait for the test, at most 20 seconds.
struct Gate : app_test::Gate {
    Gate() : app_test::Gate(std::chrono::seconds(20)) {}
};

// Both callers must be inside at the same time to get through.
class Rendezvous {
public:
    // Blocks the first caller until the second has raised the count to 2. The count is read under
    // the lock, so a wake-up sent before the wait begins is not lost. A caller left alone gets
    // false after 20 seconds, so the test fails instead of hanging.
    bool arrive()
    {
        std::unique_lock lock(mutex_);
        ++arrived_;
        cv_.notify_all();
        return cv_.wait_for(lock, std::chrono::seconds(20), [this] { return arrived_ >= 2; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int arrived_ = 0;
};

// Gives the member-function test something to call: with base 40, add(2) is 42.
struct Counter {
    int base = 0;
    int add(int n) const { return base + n; }
};

}  // namespace

// Each test gets its own window. Done steps run on the GUI thread, so results arrive only while a
// QTRY macro or processEvents turns the event loop; what is checked straight after _run_async is
// what the call itself set. The done steps write to the test's locals by reference, so a test
// waits for its deliveries before it returns.
class RunAsyncTest : public QObject {
    Q_OBJECT

    std::unique_ptr<RozEdereZerodo> window;
    QString status() const { return window->lbl_status->text(); }

private slots:
    void init() { window = std::make_unique<RozEdereZerodo>(); }

    void cleanup()
    {
        // The wait comes before the reset so that the window is not destroyed while one of its
        // threads still runs.
        QTRY_VERIFY(!window->workers_still_running());
        window.reset();
    }

    void two_calls_run_at_the_same_time()
    {
        auto meeting = std::make_shared<Rendezvous>();
        QList<int> workers_left;
        int met = 0;
        for (int i = 0; i < 2; ++i)
            window->_run_async([meeting] { return meeting->arrive(); },
                               [&](bool both_inside) {
                                   met += both_inside ? 1 : 0;
                                   // The worker is already off the list when its done step runs,
                                   // so the first delivery sees 1 left and the second 0.
                                   workers_left << window->_active_workers.size();
                               },
                               QStringLiteral("İki iş"), nullptr);
        // Both are still listed whatever the threads have done by now, because no delivery can run
        // before the event loop turns.
        QCOMPARE(window->_active_workers.size(), 2);
        QTRY_COMPARE(workers_left.size(), 2);
        // Run one after the other, the first call would time out with false and the second would
        // find the count at 2, giving met == 1. Only overlapping calls give 2.
        QCOMPARE(met, 2);
        // Each delivery removes only its own worker.
        QCOMPARE(workers_left, (QList<int>{1, 0}));
    }

    void positional_values_and_progress_callback_data()
    {
        QTest::addColumn<bool>("use_progress");
        QTest::addColumn<int>("received");
        QTest::newRow("without progress: positional values only") << false << 2;
        QTest::newRow("with progress: progress_cb added last") << true << 3;
    }

    void positional_values_and_progress_callback()
    {
        QFETCH(bool, use_progress);
        QFETCH(int, received);
        int got = -1;
        // The operation accepts anything and returns how many values it was given: the text and
        // the 7 make 2, and the progress callback makes 3.
        window->_run_async([](auto&&... values) { return int(sizeof...(values)); }, [&](int n) { got = n; },
                           QStringLiteral("Sayılıyor"), {nullptr, use_progress}, QStringLiteral("a"), 7);
        // isHidden is asked because this window is never shown; isVisible would be false in both
        // rows.
        QCOMPARE(!window->progress_bar->isHidden(), use_progress);
        QTRY_COMPARE(got, received);
        QCOMPARE(status(), QStringLiteral("Sayılıyor"));  // done writes nothing of its own
    }

    void member_operation_with_object()
    {
        const Counter counter{40};
        int got = 0;
        // For a member function the object's address is the first positional value. Only the
        // pointer is handed over, so counter has to live until the result is in, which the wait
        // below ensures.
        window->_run_async(&Counter::add, [&](int sum) { got = sum; }, QStringLiteral("Toplanıyor"), nullptr, &counter, 2);
        QTRY_COMPARE(got, 42);
    }

    void progress_then_done_in_order()
    {
        // The bar can only report itself visible inside a window that is shown.
        window->show();
        QList<int> values;
        // Connected before the call so that the starting value of 5 is recorded too.
        connect(window->progress_bar, &QProgressBar::valueChanged, this, [&](int v) { values << v; });
        QString status_at_done;
        int value_at_done = -1;
        bool visible_at_done = false;
        QElapsedTimer since_done;
        window->_run_async(
            [](const ProgressCallback& progress_cb) {
                progress_cb(10, QStringLiteral("Yükleniyor 1/3"));
                progress_cb(150, QStringLiteral("Aralık dışı"));
                progress_cb(60, QStringLiteral("Yükleniyor 2/3"));
                return QStringLiteral("tamam");
            },
            [&](const QString& result) {
                QCOMPARE(result, QStringLiteral("tamam"));
                status_at_done = status();
                value_at_done = window->progress_bar->value();
                visible_at_done = window->progress_bar->isVisible();
                since_done.start();
            },
            QStringLiteral("Başlıyor"), {nullptr, true});
        // No event has been handled since the call, so these three checks see the starting state,
        // before any progress from the worker is shown.
        QCOMPARE(status(), QStringLiteral("Başlıyor"));
        QVERIFY(window->progress_bar->isVisible());
        QCOMPARE(window->progress_bar->value(), 5);
        // The clock becomes valid only in the done step, so this waits for the delivery. By then
        // the bar has gone through 5 at the start, 10 and 60 from the worker, and 100 at the end.
        QTRY_VERIFY(since_done.isValid());
        // 150 is outside the bar's range: the value stays, the message still shows.
        QCOMPARE(values, (QList<int>{5, 10, 60, 100}));
        QCOMPARE(status_at_done, QStringLiteral("Yükleniyor 2/3"));
        // The bar is filled before the done step runs, although the last reported value was 60.
        QCOMPARE(value_at_done, 100);
        QVERIFY(visible_at_done);
        // The bar stays up for a while after the end, so the wait is given 10 seconds instead of
        // the macro's usual 5.
        QTRY_VERIFY_WITH_TIMEOUT(!window->progress_bar->isVisible(), 10000);
        // The clock starts in the done step and not with the bar's own timer, hence the 100 ms of
        // slack: 1700 ms or more passes.
        QVERIFY2(since_done.elapsed() >= PROGRESS_HIDE_DELAY_MS - 100, "the bar was hidden before its 1800 ms");
        QCOMPARE(window->progress_bar->value(), 100);
        QCOMPARE(PROGRESS_HIDE_DELAY_MS, 1800);
    }

    void failure_text_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("message") << 0 << QStringLiteral("⚠ Hata: Bağlantı koptu: ağ yok");
        QTest::newRow("empty message") << 1 << QStringLiteral("⚠ Hata: ");
        QTest::newRow("not an exception class") << 2 << QStringLiteral("⚠ Hata: ");
        QTest::newRow("progress offered to an operation without it")
            << 3 << QStringLiteral("⚠ Hata: işlem progress_cb parametresini almıyor");
    }

    void failure_text()
    {
        QFETCH(int, kind);
        QFETCH(QString, expected);
        window->show();
        // Another call's progress is on display; a failure hides the bar all the same.
        auto gate = std::make_shared<Gate>();
        bool other_done = false;
        window->_run_async(
            [gate](const ProgressCallback& progress_cb) {
                progress_cb(40, QStringLiteral("Diğer iş"));
                return gate->wait();
            },
            [&](bool) { other_done = true; }, QStringLiteral("Diğer"), {nullptr, true});
        // Once 40 is showing, the other call is held at the gate with its bar up, so only the
        // failure below can hide it.
        QTRY_COMPARE(window->progress_bar->value(), 40);

        bool done_called = false;
        auto on_done = [&](int) { done_called = true; };
        // Kinds 0 and 1 throw a standard exception with and without text; kind 2 throws a plain
        // int, which carries no text to show.
        auto fail = [kind]() -> int {
            if (kind == 0)
                throw std::runtime_error("Bağlantı koptu: ağ yok");
            if (kind == 1)
                throw std::runtime_error("");
            throw 7;
        };
        // The operation takes no values but progress is switched on. This still compiles, and the
        // mismatch comes out at run time as an ordinary failure.
        if (kind == 3)
            window->_run_async([] { return 1; }, on_done, QStringLiteral("Deneniyor"), {nullptr, true});
        else
            window->_run_async(fail, on_done, QStringLiteral("Deneniyor"), nullptr);
        QTRY_COMPARE(status(), expected);
        QVERIFY(!window->progress_bar->isVisible());
        QVERIFY(!done_called);
        // The failed worker has left the list; the one still waiting at the gate is the 1.
        QCOMPARE(window->_active_workers.size(), 1);
        gate->open();
        QTRY_VERIFY(other_done);
    }

    void void_operation_still_calls_done()
    {
        bool done = false;
        // With no result to pass on, the done step is called without a value.
        window->_run_async([] {}, [&] { done = true; }, QStringLiteral("Boş"), nullptr);
        QTRY_VERIFY(done);
    }

    void done_dropped_when_its_page_is_gone()
    {
        auto page = std::make_unique<QObject>();
        auto gate = std::make_shared<Gate>();
        bool done = false;
        window->_run_async([gate] { return gate->wait(); }, [&](bool) { done = true; }, QStringLiteral("Liste"),
                           page.get());
        // The page goes before the gate opens, so it is certain to be gone when the result
        // arrives.
        page.reset();
        gate->open();
        QTRY_VERIFY(window->_active_workers.isEmpty());
        // One more turn of the event loop gives a late done step its chance to run; without it the
        // check below would prove less.
        QCoreApplication::processEvents();
        QVERIFY(!done);
    }

    void newer_request_of_the_same_kind_wins()
    {
        // The gate makes the older request finish last, after the newer one has been delivered.
        // Both share the same page object and the kind "remote", and that pair is what makes the
        // older one stale.
        auto gate = std::make_shared<Gate>();
        QStringList delivered;
        window->_run_async([gate] { return gate->wait() ? QStringLiteral("eski") : QString(); },
                           [&](const QString& s) { delivered << s; }, QStringLiteral("Liste"),
                           {this, ListingKind(QStringLiteral("remote"))});
        window->_run_async([] { return QStringLiteral("yeni"); }, [&](const QString& s) { delivered << s; },
                           QStringLiteral("Liste"), {this, ListingKind(QStringLiteral("remote"))});
        QTRY_COMPARE(delivered, QStringList{QStringLiteral("yeni")});
        gate->open();
        QTRY_VERIFY(window->_active_workers.isEmpty());
        // Lets a stale result that is still queued come through before the list is compared again.
        QCoreApplication::processEvents();
        QCOMPARE(delivered, QStringList{QStringLiteral("yeni")});
    }

    // Only a listing can be made stale: calls without a kind all deliver, in whatever order they end.
    void calls_without_a_listing_kind_all_deliver()
    {
        static_assert(!std::is_constructible_v<AsyncOptions, QObject*, bool, QString>,
                      "a transfer cannot be given a kind");
        // The same late finish as in the test above, but without a kind: the first call ends
        // second and is still delivered, after the other.
        auto gate = std::make_shared<Gate>();
        QStringList delivered;
        window->_run_async([gate] { return gate->wait() ? QStringLiteral("ilk aktarım") : QString(); },
                           [&](const QString& s) { delivered << s; }, QStringLiteral("Yükleniyor"), this);
        window->_run_async([] { return QStringLiteral("ikinci aktarım"); }, [&](const QString& s) { delivered << s; },
                           QStringLiteral("Yükleniyor"), this);
        QTRY_COMPARE(delivered, QStringList{QStringLiteral("ikinci aktarım")});
        gate->open();
        QTRY_COMPARE(delivered, (QStringList{QStringLiteral("ikinci aktarım"), QStringLiteral("ilk aktarım")}));
    }

    void done_may_start_another_call()
    {
        int second = 0;
        int listed_at_first_done = -1;
        window->_run_async([] { return 1; },
                           [&](int) {
                               // The list is read before the second call is started, so 0 shows
                               // that the finished worker was removed before its done step began.
                               listed_at_first_done = window->_active_workers.size();
                               window->_run_async([] { return 2; }, [&](int v) { second = v; },
                                                  QStringLiteral("İkinci"), nullptr);
                           },
                           QStringLiteral("Birinci"), nullptr);
        QTRY_COMPARE(second, 2);
        QCOMPARE(listed_at_first_done, 0);
    }

    void failing_done_step_is_reported()
    {
        // The operation succeeds and the exception comes from the done step on the GUI thread. It
        // has to be caught there and shown like a failed operation, not escape into the event
        // loop.
        window->_run_async([] { return 1; }, [](int) { throw std::runtime_error("tablo doldurulamadı"); },
                           QStringLiteral("Dolduruluyor"), nullptr);
        QTRY_COMPARE(status(), QStringLiteral("⚠ Hata: tablo doldurulamadı"));
        // The worker leaves the list even though its done step threw.
        QVERIFY(window->_active_workers.isEmpty());
    }

    void operation_runs_off_the_gui_thread()
    {
        QThread* ran_on = nullptr;
        QThread* done_on = nullptr;
        // The operation returns its own thread as the result. The pointer is only compared later,
        // never followed, since that thread may have ended by then.
        window->_run_async([] { return QThread::currentThread(); },
                           [&](QThread* t) {
                               ran_on = t;
                               done_on = QThread::currentThread();
                           },
                           QStringLiteral("İş parçacığı"), nullptr);
        // done_on is set last, so once it is filled ran_on is filled as well.
        QTRY_VERIFY(done_on != nullptr);
        QVERIFY(ran_on != QCoreApplication::instance()->thread());
        QCOMPARE(done_on, QCoreApplication::instance()->thread());
    }
};

QTEST_MAIN(RunAsyncTest)
#include "run_async_test.moc"
