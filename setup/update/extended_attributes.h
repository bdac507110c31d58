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
// write (as the owner it may not give away). Without `with_capabilities`,
// file capabilities are left out too: those given to one program are not
// for another put in its place.
void CopyExtendedAttributes(int in, int out, const std::string& destination,
                            bool with_capabilities = true);

}  // namespace setup

#endif  // SETUP_UPDATE_EXTENDED_ATTRIBUTES_H_
