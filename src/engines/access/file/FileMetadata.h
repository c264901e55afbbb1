#pragma once

#include <QString>

namespace tw::access {

// Gives a new file everything of an old one that says who may do what with it: owner and
// group, the exact mode (set-id and sticky bits included), and every extended attribute the
// process can read, which holds POSIX ACLs (system.posix_acl_access), security labels
// (security.selinux and the like) and the user's own attributes (user.*). Attributes the new
// file was given on creation (a folder's default ACL) and the old one lacks are removed.
// Throws, naming what could not be carried, when the new file would not end up the same.
void carryMetadata(int from, int to, const QString& name);

} // namespace tw::access
