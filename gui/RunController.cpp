#include "gui/RunController.h"

#include <QThread>

#include <utility>

#include "model/PBXProject.h"

void RunController::LogBuffer::appendString(std::string_view text) {
  std::lock_guard lock(mutex_);
  pending_.append(text);
}

std::string RunController::LogBuffer::take(bool all) {
  std::lock_guard lock(mutex_);
  std::string out;
  if (all) {
    out.swap(pending_);
    return out;
  }
  // Lines begin with their line feed, so text before the last one is whole lines; the rest
  // waits for the line feed that follows it.
  const std::size_t cut = pending_.rfind('\n');
  if (cut == std::string::npos || cut == 0) return out;
  out.assign(pending_, 0, cut);
  pending_.erase(0, cut);
  return out;
}

void RunController::BrowserBridge::reloadData() {
  // On the worker, right after the delegate set pbxArchive and dict: these reads are of the
  // worker's own writes. The model keeps its own references to what it shows, so the previous
  // archive lives until the GUI thread has reset the model, whenever the delegate lets it go.
  const ZQBindleAppDelegate& delegate = *owner_.delegate_;
  std::shared_ptr<PBXArchive> archive = delegate.pbxArchive;
  plist::PlistRef dict = delegate.dict;
  // A project that could not be read shows no rows, rather than a placeholder.
  if (archive && !dynamic_cast<const PBXProject*>(archive->rootObject().get())) {
    archive.reset();
    dict.reset();
  }
  QMetaObject::invokeMethod(
      &owner_, [owner = &owner_, archive, dict] { emit owner->archiveReady(archive, dict); }, Qt::QueuedConnection);
}

void RunController::ProgressBox::gatherProgress(const copier::GatherProgress& progress) {
  std::lock_guard lock(mutex_);
  latest_ = progress;
}

std::optional<copier::GatherProgress> RunController::ProgressBox::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(latest_, std::nullopt);
}

RunController::RunController(QObject* parent) : QObject(parent), delegate_(std::make_unique<ZQBindleAppDelegate>()) {
  delegate_->listView = &bridge_;
  delegate_->textView = &log_;
  ticker_.setInterval(kTickMilliseconds);
  connect(&ticker_, &QTimer::timeout, this, [this] { tick(false); });
}

RunController::~RunController() {
  queue_.clear();
  if (worker_) {
    cancel_ = true;
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
  }
  delegate_->listView = nullptr;
  delegate_->textView = nullptr;
}

void RunController::enqueue(const std::string& path, const RunOptions& options) {
  queue_.push_back({path, options});
  scheduleStart();
}

void RunController::cancel() {
  queue_.clear();
  if (worker_) cancel_ = true;
}

void RunController::scheduleStart() {
  if (worker_ || startScheduled_) return;
  startScheduled_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        startScheduled_ = false;
        startNext();
      },
      Qt::QueuedConnection);
}

void RunController::startNext() {
  if (worker_) return;
  if (queue_.empty()) {
    emit allFinished();
    return;
  }
  Pending next = std::move(queue_.front());
  queue_.pop_front();
  cancel_ = false;
  currentPath_ = QString::fromStdString(next.path);
  result_ = std::make_shared<RunResult>();
  next.options.gather.cancel = &cancel_;
  next.options.gather.progress = &progress_;

  // The worker touches the delegate only; its result is read after it has ended.
  worker_ = QThread::create([this, path = std::move(next.path), options = std::move(next.options), result = result_] {
    *result = delegate_->openFileRun(path, options);
  });
  worker_->setObjectName("bindle-run");
  connect(worker_, &QThread::finished, this, &RunController::workerEnded, Qt::QueuedConnection);
  emit runStarted(currentPath_);
  ticker_.start();
  worker_->start();
}

void RunController::tick(bool final) {
  if (std::optional<copier::GatherProgress> progress = progress_.take()) emit progressChanged(*progress);
  std::string text = log_.take(final);
  if (!text.empty()) emit logText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void RunController::workerEnded() {
  if (!worker_) return;
  worker_->wait();
  delete worker_;
  worker_ = nullptr;
  ticker_.stop();
  // The archive was posted before the worker ended, so the browser is already reset when
  // the result arrives.
  tick(true);
  std::shared_ptr<const RunResult> result = std::move(result_);
  emit runFinished(currentPath_, result);
  if (queue_.empty()) {
    emit allFinished();
  } else {
    scheduleStart();
  }
}
