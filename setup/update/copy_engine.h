// The copy engine: a copy's source opened safely, its temporary file beside
// the destination, its data moved in the kernel where it can be, and its
// owner, attributes and mode given in the one order that keeps them.
#ifndef SETUP_UPDATE_COPY_ENGINE_H_
#define SETUP_UPDATE_COPY_ENGINE_H_

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <string>

#include "common/unique_fd.h"
#include "config/sha256.h"
#include "update/file_system.h"
#include "update/folder_walk.h"

namespace setup {

// The source of a copy: a regular file, opened without following a link and
// without waiting (a FIFO would block an open for reading until a writer
// came). Looked at before it is opened, so that no device is opened at all.
UniqueFd OpenSource(const FileLocation& from, struct stat* st);

// Copies the whole content of `in` to `out`, `chunk` bytes at a time,
// calling `after_chunk` after each; errors name `destination`. The holes of
// a sparse file stay holes. With `digest`, every byte written (a hole as
// its zeros) goes into it on its way, read once: the copy then passes
// through memory rather than the kernel's own copy.
void CopyData(int in, int out, std::size_t chunk, const std::string& destination,
              const std::function<void()>& after_chunk, Sha256* digest = nullptr);

// Gives the file away to its owner and group (when the process may; an
// ordinary user cannot, and the copy then stays the user's), then, when
// asked, the source's extended attributes, then the mode. The order
// matters: a change of owner clears the set-id bits and the capabilities,
// and setting an ACL sets the mode's bits from it; the mode set last puts
// the owner's, the group's and the others' bits of the ACL right too.
void ApplyOwnership(int fd, const FileOwnership& ownership, int attributes_from,
                    const std::string& destination, bool with_capabilities = true);

}  // namespace setup

#endif  // SETUP_UPDATE_COPY_ENGINE_H_
