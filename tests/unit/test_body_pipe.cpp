// The process-wide limit on body pipes: a pipe past the limit is refused (its upload is
// then read and written instead), and a pipe let go of, on any thread, makes room again.
#include "transfer/http/body_pipe.h"
#include <QtTest>
#include <thread>
#include <vector>

using namespace lk::http;

class TestBodyPipe : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void createStopsAtTheBudget()
    {
        std::vector<BodyPipePtr> pipes;
        for (int i = 0; i < BodyPipe::kBudget; ++i) {
            pipes.push_back(BodyPipe::create());
            QVERIFY2(pipes.back(), qPrintable(QString::number(i)));
        }
        QCOMPARE(BodyPipe::alive(), BodyPipe::kBudget);
        QVERIFY(!BodyPipe::create());
        QVERIFY(!BodyPipe::create()); // a refusal takes no slot either

        // The last holder may be the disk worker: the slot comes back from there too.
        std::thread([pipe = std::move(pipes.back())]() mutable { pipe.reset(); }).join();
        pipes.pop_back();
        BodyPipePtr again = BodyPipe::create();
        QVERIFY(again);
        QVERIFY(again->readFd() >= 0 && again->writeFd() >= 0);
        QVERIFY(!BodyPipe::create());

        pipes.clear();
        again.reset();
        QCOMPARE(BodyPipe::alive(), 0);
    }

    // Threads taking and dropping pipes at once never get more than the budget between
    // them, and every slot comes back.
    void concurrentTakersShareTheBudget()
    {
        std::atomic<int> held{0};
        std::atomic<int> most{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 500; ++i) {
                    std::vector<BodyPipePtr> mine;
                    for (int k = 0; k < 8; ++k)
                        if (BodyPipePtr pipe = BodyPipe::create()) {
                            const int now = held.fetch_add(1) + 1;
                            int seen = most.load();
                            while (now > seen && !most.compare_exchange_weak(seen, now)) {
                            }
                            mine.push_back(std::move(pipe));
                        }
                    held.fetch_sub(int(mine.size()));
                }
            });
        for (std::thread &thread : threads)
            thread.join();
        QVERIFY2(most.load() <= BodyPipe::kBudget, qPrintable(QString::number(most.load())));
        QCOMPARE(BodyPipe::alive(), 0);
    }
};

QTEST_GUILESS_MAIN(TestBodyPipe)
#include "test_body_pipe.moc"
