#include "store/file_protections.h"

#include "store/file_calls.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace oskavin::file_calls {

namespace {

// The names of a file's extended attributes; nothing where the file system
// has none.
std::vector<std::string> attribute_names(const std::string &path, int fd)
{
    std::string list;
    for (;;) {
        const ssize_t size = fd >= 0 ? ::flistxattr(fd, nullptr, 0) : ::listxattr(path.c_str(), nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP || errno == ENOSYS)
                return {};
            fail("list the attributes of " + path, errno);
        }
        list.resize(static_cast<std::size_t>(size));
        const ssize_t got = fd >= 0 ? ::flistxattr(fd, list.data(), list.size())
                                    : ::listxattr(path.c_str(), list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE)
            fail("list the attributes of " + path, errno);
    }
    std::vector<std::string> names;
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = list.find('\0', at);
        names.emplace_back(list, at, end == std::string::npos ? std::string::npos : end - at);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return names;
}

std::optional<std::string> attribute(const std::string &path, int fd, const std::string &name)
{
    std::string value;
    for (;;) {
        const ssize_t size = fd >= 0 ? ::fgetxattr(fd, name.c_str(), nullptr, 0)
                                     : ::getxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (size < 0) {
            if (errno == ENODATA || errno == ENOTSUP)
                return std::nullopt;
            fail("read the attribute " + name + " of " + path, errno);
        }
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = fd >= 0 ? ::fgetxattr(fd, name.c_str(), value.data(), value.size())
                                    : ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        if (errno != ERANGE)
            fail("read the attribute " + name + " of " + path, errno);
    }
}

// The new file gets exactly the old file's extended attributes: its access
// ACL (system.posix_acl_access) and user.* ones among them. A foreign one on
// the new file (an ACL it inherited from the folder) that cannot be removed
// fails the save, as one that cannot be set does.
void copy_attributes(const std::string &from, int to, const std::string &temp)
{
    const std::vector<std::string> names = attribute_names(from, -1);
    for (const std::string &name : names) {
        const auto value = attribute(from, -1, name);
        if (!value)
            continue; // gone meanwhile
        if (attribute(temp, to, name) == value)
            continue; // already so: a label the system gave it
        if (::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0)
            fail("keep the attribute " + name + " of " + from, errno);
    }
    for (const std::string &name : attribute_names(temp, to)) {
        if (std::find(names.begin(), names.end(), name) != names.end())
            continue;
        if (::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA && !name.starts_with("security."))
            fail("remove the attribute " + name + " of " + temp, errno);
    }
}

// Whether this user may give a file the group `gid`: root may, and so does a
// member of it.
bool may_give_group(gid_t gid)
{
    if (::geteuid() == 0 || gid == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// A file system that holds no modes (FAT through FUSE answers ENOSYS, vfat
// EPERM) leaves the new file with the one it gives every file: that is kept
// where it lets nobody read or write whom `mode` would not.
void set_mode(int fd, mode_t mode, const std::string &name)
{
    if (::fchmod(fd, mode) == 0)
        return;
    const int error = errno;
    struct stat info {};
    if ((error == ENOSYS || error == EPERM || error == ENOTSUP || error == EOPNOTSUPP) && ::fstat(fd, &info) == 0
        && (info.st_mode & 0666 & ~mode) == 0)
        return;
    fail("chmod " + name, error);
}

mode_t new_file_mode()
{
    static const mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

} // namespace

ReplacedFile file_to_replace(const std::string &target)
{
    ReplacedFile old;
    old.exists = ::stat(target.c_str(), &old.info) == 0;
    if (!old.exists)
        return old;
    if (!S_ISREG(old.info.st_mode))
        fail_not_a_file(target, old.info);
    // A rename needs only the folder's permission; the file's own say
    // whether it may be replaced. No write bit at all is a read-only file
    // for root as well.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        fail("write " + target, errno);
    if ((old.info.st_mode & 0222) == 0)
        fail("write " + target, EACCES);
    return old;
}

bool must_write_in_place(const ReplacedFile &old)
{
    return old.exists
        && (old.info.st_nlink > 1 || (old.info.st_uid == ::geteuid() && !may_give_group(old.info.st_gid)));
}

mode_t mode_for(const ReplacedFile &old)
{
    return old.exists ? (old.info.st_mode & 07777) : new_file_mode();
}

void give_protections(int fd, const std::string &temp, const std::string &target, const ReplacedFile &old)
{
    const mode_t mode = mode_for(old);
    // Another owner's file stays theirs, or is not replaced; the group is
    // kept where this user may keep it.
    if (old.exists && old.info.st_uid != ::geteuid()) {
        if (::fchown(fd, old.info.st_uid, old.info.st_gid) != 0)
            fail("keep the owner of " + target, errno);
    } else if (old.exists && old.info.st_gid != ::getegid()) {
        if (::fchown(fd, static_cast<uid_t>(-1), old.info.st_gid) != 0)
            fail("keep the group of " + target, errno);
    }
    set_mode(fd, mode, temp);
    if (old.exists) {
        copy_attributes(target, fd, temp);
        // Without an ACL of its own, the mode is all there is to it.
        if (!attribute(temp, fd, "system.posix_acl_access"))
            set_mode(fd, mode, temp);
    }
}

} // namespace oskavin::file_calls
