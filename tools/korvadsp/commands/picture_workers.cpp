/*
 * Runs picture orders on a pool of threads and hands each result back to the thread that asks for
 * it. Give queues a job, a worker in Work takes the oldest and runs MakePicture, and Await blocks
 * until that job is done, passing its cells to the caller's sink. The workers' mutex_ guards the
 * queue, closing_ and each job's done; a job's own cells_mutex guards its cells, so reporting one
 * does not wait for the queue.
 */
#include "tools/korvadsp/commands/picture_workers.h"

#include <chrono>
#include <new>
#include <system_error>

#include "tools/korvadsp/hosts/paths.h"
#include "tools/korvadsp/images/image_files.h"
#include "tools/korvadsp/images/source_record.h"

namespace korvadsp {

// While it is being waited for, the picture's cells are shown this often.
constexpr auto kCellsShownEvery = std::chrono::milliseconds(20);

// Held by shared_ptr on both sides, so it lives until the caller and the worker have both let go.
struct PictureWorkers::Job : ProgressSink {
  explicit Job(PictureOrder given) : order(std::move(given)) {}

  // On the worker: kept for Await; a stop is the plug-in's only at Ctrl-C.
  bool ReportCell(int cell, int last_cell) override {
    const std::lock_guard<std::mutex> lock(cells_mutex);
    cells.emplace_back(cell, last_cell);
    return !InterruptSeen();
  }

  const PictureOrder order;
  std::mutex cells_mutex;
  std::vector<std::pair<int, int>> cells;  // under cells_mutex
  MadePicture made;                        // once done
  bool done = false;                       // under the workers' mutex
};

bool WritePicture(const Dib& dib, std::FILE* stream, const Source& source, Bank bank,
                  const Options& options) {
  return options.format == Format::kPng
             ? WritePngFile(dib, stream, options.transparent, MakeSourceText(source.path, bank),
                            options.scale)
             : WriteBmpFile(dib, stream);
}

MadePicture MakePicture(PluginWalk& walk, const PictureOrder& order, const Options& options,
                        ProgressSink* sink) {
  MadePicture made;
  try {
    Dib dib;
    made.result = walk.GetPicture(order.walk_file, order.bank, sink, dib);
    if (made.result != kSuccess) return made;
    made.file = std::make_unique<OutputFile>(order.target);
    // Each step runs only if the one before it succeeded; after a failure written stays false
    // while result is still kSuccess.
    made.written = MakeFolders(order.folder) && made.file->Open() &&
                   WritePicture(dib, made.file->stream(), *order.source, order.bank, options);
  } catch (const std::bad_alloc&) {
    // Drops what was begun, so the caller gets no half-made file.
    made = MadePicture();
    made.out_of_memory = true;
  }
  return made;
}

PictureWorkers::PictureWorkers(int threads, PluginWalk& walk, const Options& options)
    : walk_(walk), options_(options) {
  // A thread the system will not start leaves fewer; with none the caller
  // makes its pictures itself.
  try {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
  }
}

PictureWorkers::~PictureWorkers() {
  {
    // A picture already begun is finished before join returns.
    const std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    for (const std::shared_ptr<Job>& job : waiting_) job->done = true;
    waiting_.clear();
  }
  given_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::shared_ptr<PictureWorkers::Job> PictureWorkers::Give(PictureOrder order) {
  auto job = std::make_shared<Job>(std::move(order));
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    waiting_.push_back(job);
  }
  given_.notify_one();
  return job;
}

void PictureWorkers::Work() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      given_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
      if (waiting_.empty()) return;
      job = std::move(waiting_.front());
      waiting_.pop_front();
    }
    MadePicture made = MakePicture(walk_, job->order, options_, job.get());
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      job->made = std::move(made);
      job->done = true;
    }
    done_.notify_all();
  }
}

MadePicture PictureWorkers::Await(Job& job, ProgressSink& sink) {
  std::size_t shown = 0;
  bool stopped = false;
  for (;;) {
    bool done;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // False when the time ran out first; the loop then shows the new cells and waits again.
      done = done_.wait_for(lock, kCellsShownEvery, [&job] { return job.done; });
    }
    // Reported before it was done: every cell is in hand once it is.
    std::vector<std::pair<int, int>> fresh;
    {
      const std::lock_guard<std::mutex> lock(job.cells_mutex);
      // With shown at 3 and 5 cells reported, the last 2 are copied. The sink is called after the
      // lock is released, so slow drawing does not hold up the worker.
      fresh.assign(job.cells.begin() + static_cast<std::ptrdiff_t>(shown), job.cells.end());
    }
    shown += fresh.size();
    for (const auto& [cell, last_cell] : fresh) {
      if (!stopped && !sink.ReportCell(cell, last_cell)) stopped = true;
      if (stopped) break;
    }
    if (done) break;
  }
  // Needs no lock: the worker set made before done and does not touch it again. It is moved out,
  // so a job can be awaited only once.
  MadePicture made = std::move(job.made);
  if (stopped && !made.out_of_memory) {
    made = MadePicture();
    made.result = kStopped;
  }
  return made;
}

}  // namespace korvadsp
