// The test controls of the POSIX stand-in, for what a Windows host and its
// user would provide: a hook on the keyboard, the message box, failures of the
// allocator, of locks and of reads. A library of the tests alone
// (korva_stand_in_controls); the converter never links it. The controls
// serve one thread: set them between calls, not while one runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/stand_in.h"

namespace platform::stand_in {

// Called at the start of every key query with the key asked about, before
// its state is read; null for none. A test can act there as another thread
// would act in between (change keys, make another call).
using KeyQueryHook = void (*)(int virtual_key);
void SetKeyQueryHook(KeyQueryHook hook);

struct ShownMessage {
  std::string text;
  std::string caption;
};
// Every box "shown" so far (the stand-in prints it on standard error).
const std::vector<ShownMessage>& ShownMessages();
void ForgetShownMessages();

// The allocation that comes `count` allocations from now fails (0: the next
// one); -1 lets every allocation through again.
void FailAllocation(int count);
// Every lock of a block fails until called again with false.
void FailLocks(bool fail);
// Allocations of more than `bytes` fail, as on a machine short of memory;
// 0 lifts the limit.
void LimitBlockBytes(std::uint32_t bytes);
// The allocations asked for since the last ForgetAllocationsAsked, granted
// or not: how many, and the largest in bytes.
struct AllocationsAsked {
  std::size_t count = 0;
  std::uint32_t largest_bytes = 0;
};
AllocationsAsked AllocationsAskedFor();
void ForgetAllocationsAsked();

// The block's bytes without locking it; null for a block that is not live.
const unsigned char* PeekBlock(LocalHandle block);

// Reads from raw files fail (as a disk error would) once `bytes` more bytes
// have been read; -1 ends the failure.
void FailReadsAfter(std::int64_t bytes);

// Every raw read gives at most `bytes` bytes, as a pipe or a network file
// may; 0 lifts the limit.
void LimitReadSize(std::size_t bytes);

// Raw files currently open.
std::size_t OpenFileCount();

// The long-path query answers every path with itself, as a file system
// without short aliases does, except a path given here: `alias` (as a host
// passes it) is the short form of `long_path`. RefuseLongPath makes the query
// fail for `path`, as for a file that is not there.
void GiveLongPath(const FilePath& alias, const FilePath& long_path);
void RefuseLongPath(const FilePath& path);
void ForgetLongPaths();
// Long-path queries since the last ForgetLongPaths.
std::size_t LongPathQueryCount();

}  // namespace platform::stand_in
