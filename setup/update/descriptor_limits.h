// How many files the process may hold open.
#ifndef SETUP_UPDATE_DESCRIPTOR_LIMITS_H_
#define SETUP_UPDATE_DESCRIPTOR_LIMITS_H_

#include <cstddef>

namespace setup {

// Files this process may hold open at once, raised towards what the system
// allows: the scan holds the read-only files of a whole batch, and each
// batch costs a flush of the journal.
std::size_t DescriptorsAvailable();

}  // namespace setup

#endif  // SETUP_UPDATE_DESCRIPTOR_LIMITS_H_
