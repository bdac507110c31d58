// A file's extended attributes (user attributes, ACLs, capabilities,
// security labels) carried over to its copy.
#ifndef SETUP_UPDATE_EXTENDED_ATTRIBUTES_H_
#define SETUP_UPDATE_EXTENDED_ATTRIBUTES_H_

#include <string>

namespace setup {

// Gives `out` exactly the extended attributes of `in`: user attributes,
// ACLs, capabilities, security labels; what `out` had (an ACL inherited
// from its folder) goes first. What the destination's file system does
// not keep is left out, and so are the namespaces an ordinary user may not
// write (as the owner it may not give away).
void CopyExtendedAttributes(int in, int out, const std::string& destination);

}  // namespace setup

#endif  // SETUP_UPDATE_EXTENDED_ATTRIBUTES_H_
