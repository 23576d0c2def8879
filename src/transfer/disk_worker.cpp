#include "transfer/disk_worker.h"
#include <QMetaObject>

namespace lk {

DiskWorker::DiskWorker() : _home(new QObject), _thread([this] { _run(); }) {}

DiskWorker::~DiskWorker()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_one();
    _thread.join();
    // Later: the last owner may be going away inside a delivery to this very object.
    _home->deleteLater();
}

void DiskWorker::post(std::function<void()> job)
{
    _outstanding.fetch_add(1);
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
}

void DiskWorker::deliver(std::function<void()> done)
{
    QMetaObject::invokeMethod(_home, std::move(done), Qt::QueuedConnection);
}

void DiskWorker::_run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            if (_jobs.empty())
                return;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        job();
        job = nullptr; // let go of what it captured (a chunk, say) right away
        _outstanding.fetch_sub(1);
    }
}

} // namespace lk
