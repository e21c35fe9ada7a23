#include "gui/RunController.h"

#include <QThread>

#include <cstdlib>
#include <utility>

#include "model/PBXProject.h"

void RunController::LogBuffer::appendString(std::string_view text) {
  std::lock_guard lock(mutex_);
  pending_.append(text);
}

std::string RunController::LogBuffer::take(std::size_t limit, bool all) {
  std::lock_guard lock(mutex_);
  std::string out;
  if (all && pending_.size() <= limit) {
    out.swap(pending_);
    return out;
  }
  // Lines begin with their line feed, so the text before a line feed is whole lines; the
  // rest waits for the line feed that follows it.
  std::size_t cut = limit < pending_.size() ? pending_.rfind('\n', limit) : pending_.rfind('\n');
  if (cut == 0 || cut == std::string::npos) cut = pending_.find('\n', 1);
  if (cut == std::string::npos) {
    if (!all) return out;
    cut = pending_.size();
  }
  out.assign(pending_, 0, cut);
  pending_.erase(0, cut);
  return out;
}

bool RunController::LogBuffer::empty() {
  std::lock_guard lock(mutex_);
  return pending_.empty();
}

void RunController::BrowserBridge::reloadData() {
  // On the worker, right after the delegate set pbxArchive or workspace: these reads are of the
  // worker's own writes. The model keeps its own references to what it shows, so the previous
  // root lives until the GUI thread has reset the model, whenever the delegate lets it go.
  const ZQBindleAppDelegate& delegate = *owner_.delegate_;
  // A workspace run shows the workspace, its projects below it; a project run its archive.
  std::shared_ptr<BrowserItem> root = delegate.workspace;
  if (!root) {
    std::shared_ptr<PBXArchive> archive = delegate.pbxArchive;
    // A project that could not be read shows no rows, rather than a placeholder.
    if (archive && dynamic_cast<const PBXProject*>(archive->rootObject().get())) root = std::move(archive);
  }
  QMetaObject::invokeMethod(
      &owner_, [owner = &owner_, root] { emit owner->archiveReady(root); }, Qt::QueuedConnection);
}

void RunController::ProgressBox::gatherProgress(const copier::GatherProgress& progress) {
  std::lock_guard lock(mutex_);
  latest_ = progress;
}

std::optional<copier::GatherProgress> RunController::ProgressBox::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(latest_, std::nullopt);
}

bool RunController::NoteBox::add(std::string_view note) {
  std::lock_guard lock(mutex_);
  notes_.emplace_back(note);
  return notes_.size() == 1;
}

std::vector<std::string> RunController::NoteBox::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(notes_, {});
}

void RunController::systemLogNote(std::string_view note) {
  // During a run the tick takes the notes; between runs one queued call does.
  if (notes_.add(note)) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (!ticker_.isActive()) takeNotes();
        },
        Qt::QueuedConnection);
  }
}

void RunController::takeNotes() {
  if (std::vector<std::string> notes = notes_.take(); !notes.empty()) emit notesArrived(notes);
}

RunController::RunController(QObject* parent) : QObject(parent), delegate_(std::make_unique<ZQBindleAppDelegate>()) {
  delegate_->listView = &bridge_;
  delegate_->textView = &log_;
  ticker_.setInterval(kTickMilliseconds);
  connect(&ticker_, &QTimer::timeout, this, &RunController::keepUp);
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

void RunController::enqueue(const std::string& path, const RunOptions& options, bool opening) {
  queue_.push_back({path, options, opening});
  scheduleStart();
}

void RunController::cancel() {
  queue_.clear();
  if (isRunning()) cancel_ = true;
}

void RunController::scheduleStart() {
  if (isRunning() || startScheduled_) return;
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
  if (isRunning()) return;
  if (queue_.empty()) {
    emit allFinished();
    return;
  }
  Pending next = std::move(queue_.front());
  queue_.pop_front();
  cancel_ = false;
  currentPath_ = QString::fromStdString(next.path);
  current_ = next.options;
  currentOpens_ = next.opening;
  result_ = std::make_shared<RunResult>();
  next.options.gather.cancel = &cancel_;
  next.options.gather.progress = &progress_;
  // The system log says how the window replaces a file that differs.
  next.options.gather.differsHint = "turn on Project > Refresh Differing Files and gather again to replace it";
  applyEnvironment(next.options, std::getenv("BINDLE_JOBS"), std::getenv("BINDLE_NO_TMPFILE"));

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

bool RunController::tick(bool final) {
  if (std::optional<copier::GatherProgress> progress = progress_.take()) emit progressChanged(*progress);
  takeNotes();
  QElapsedTimer slice;
  slice.start();
  while (slice.elapsed() < kSliceMilliseconds) {
    const std::string text = log_.take(kPieceBytes, final);
    if (text.empty()) return false;
    emit logText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  }
  return !log_.empty();
}

void RunController::keepUp() {
  // While more log waits, the next slice follows as soon as the events that came meanwhile
  // have been handled, so the view keeps up with a fast listing.
  if (!tick(false) || keepingUp_) return;
  keepingUp_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        keepingUp_ = false;
        if (worker_) keepUp();
      },
      Qt::QueuedConnection);
}

void RunController::workerEnded() {
  if (!worker_) return;
  worker_->wait();
  delete worker_;
  worker_ = nullptr;
  ticker_.stop();
  finishing_ = true;
  finishRun();
}

void RunController::finishRun() {
  if (tick(true)) {
    QMetaObject::invokeMethod(this, &RunController::finishRun, Qt::QueuedConnection);
    return;
  }
  // The archive was posted before the worker ended, so the browser is already reset when
  // the result arrives.
  finishing_ = false;
  std::shared_ptr<const RunResult> result = std::move(result_);
  emit runFinished(currentPath_, result);
  if (queue_.empty()) {
    emit allFinished();
  } else {
    scheduleStart();
  }
}
