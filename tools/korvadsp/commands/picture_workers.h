// convert's pictures made on several threads at once (-j N).
//
// Making a picture is the plug-in's GetPicture and the PNG or BMP written
// under its temporary name (MakePicture); each picture's is independent of
// every other's. Everything a person or a script sees stays on the thread
// that runs the command, in the order of the sources: convert decides each
// file and bank there, gives the pictures to make to the workers a few
// ahead, and takes each back in turn (Await), renaming its file over the
// target, drawing its progress and saying its line then. So the files made,
// the words, the JSON, the progress line and the exit status are the ones a
// single thread gives.
//
// The plug-in opens a data set's files without sharing, so its calls take
// turns (PluginTurns, plugin.h) through the run's one walk: what runs at
// once is the writing of the files, the PNG's compression above all. Each
// call holds its bank's key on its own thread. The cells a worker's picture
// reports are kept and shown in order by Await, which answers them as the
// plug-in's callback would: a cell answered with a stop (Ctrl-C seen by
// then) makes that picture stopped, as one thread's plug-in would have
// stopped there.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/korvadsp/command_line.h"
#include "tools/korvadsp/commands/sources.h"
#include "tools/korvadsp/hosts/host.h"
#include "tools/korvadsp/hosts/output_file.h"

namespace korvadsp {

// One bank of one file to be made into `target`, in `folder`.
struct PictureOrder {
  const Source* source = nullptr;
  WalkFile walk_file;
  Bank bank = Bank::k1P;
  std::string folder;
  std::string target;
};

// What became of an order: the plug-in's result and, after 0, the picture
// written whole under its temporary name, for the caller to commit.
struct MadePicture {
  int result = kSuccess;
  bool written = false;        // the folders made, the file opened and written
  bool out_of_memory = false;  // a std::bad_alloc on the way: nothing else holds
  std::unique_ptr<OutputFile> file;
};

// The picture's file, in the format asked for, into an open stream.
bool WritePicture(const Dib& dib, std::FILE* stream, const Source& source, Bank bank,
                  const Options& options);

// Asks `walk` for the picture, `sink` seeing its cells, and writes it under
// its temporary name; the dib is freed before it returns.
MadePicture MakePicture(PluginWalk& walk, const PictureOrder& order, const Options& options,
                        ProgressSink* sink);

class PictureWorkers {
 public:
  struct Job;

  // `threads` threads asking `walk` (which must outlive this).
  PictureWorkers(int threads, PluginWalk& walk, const Options& options);
  // Orders not begun are dropped and the threads joined; pictures made and
  // not committed are removed with their jobs.
  ~PictureWorkers();
  PictureWorkers(const PictureWorkers&) = delete;
  PictureWorkers& operator=(const PictureWorkers&) = delete;

  // Threads started; 0 when none could be.
  int threads() const { return static_cast<int>(threads_.size()); }

  std::shared_ptr<Job> Give(PictureOrder order);
  // Waits for the job, showing `sink` each cell its picture reported, in
  // order and as they come; a cell `sink` answers false to makes the picture
  // stopped (result 1) and drops what was made.
  MadePicture Await(Job& job, ProgressSink& sink);

 private:
  void Work();

  PluginWalk& walk_;
  const Options& options_;
  std::mutex mutex_;
  std::condition_variable given_;
  std::condition_variable done_;
  std::deque<std::shared_ptr<Job>> waiting_;  // under mutex_
  bool closing_ = false;                      // under mutex_
  std::vector<std::thread> threads_;
};

}  // namespace korvadsp
