// Giving a new file what the old one carries besides its bytes, on POSIX
// systems; extended attributes, file attributes and project IDs on Linux.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "attributes.hpp"

namespace txb_cli {

namespace {

#if defined(__linux__)

// The names of `fd`'s extended attributes, each ended by a NUL, from
// malloc, `length` bytes of them (0, and null, where it has none); false
// where they cannot be listed. A file system without any has none.
bool attribute_names(int fd, char*& names, ssize_t& length) noexcept
{
    names = nullptr;
    for (unsigned attempt = 0; attempt < 4; ++attempt) {
        length = flistxattr(fd, nullptr, 0);
        if (length < 0) {
            length = 0;
            return errno == ENOTSUP;
        }
        if (length == 0) {
            return true;
        }
        names = static_cast<char*>(std::malloc(static_cast<std::size_t>(length)));
        if (names == nullptr) {
            return false;
        }
        const ssize_t got = flistxattr(fd, names, static_cast<std::size_t>(length));
        if (got >= 0) {
            length = got;
            return true;
        }
        std::free(names);
        names = nullptr;
        if (errno != ERANGE) {
            return false; // ERANGE: one was added meanwhile; ask again
        }
    }
    return false;
}

bool listed(const char* names, ssize_t length, const char* name) noexcept
{
    for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        if (std::strcmp(names + at, name) == 0) {
            return true;
        }
    }
    return false;
}

bool copy_attribute(int to, int from, const char* name) noexcept
{
    const ssize_t size = fgetxattr(from, name, nullptr, 0);
    if (size < 0) {
        return false;
    }
    void* value = size > 0 ? std::malloc(static_cast<std::size_t>(size)) : nullptr;
    const ssize_t got = size == 0 ? 0
                        : value == nullptr
                            ? -1
                            : fgetxattr(from, name, value, static_cast<std::size_t>(size));
    const bool ok = got >= 0 && fsetxattr(to, name, value, static_cast<std::size_t>(got), 0) == 0;
    std::free(value);
    return ok;
}

bool is_access_list(const char* name) noexcept
{
    return std::strcmp(name, "system.posix_acl_access") == 0;
}

// `to` gets every extended attribute `from` has, and loses those it has
// that `from` lacks; with `lists` false, no access control list at all.
bool same_attributes(int to, int from, bool lists) noexcept
{
    char* old_names = nullptr;
    char* new_names = nullptr;
    ssize_t old_length = 0;
    ssize_t new_length = 0;
    bool ok =
        attribute_names(from, old_names, old_length) && attribute_names(to, new_names, new_length);
    for (ssize_t at = 0; ok && at < new_length;
         at += static_cast<ssize_t>(std::strlen(new_names + at)) + 1) {
        const char* const name = new_names + at;
        if (!listed(old_names, old_length, name) || (!lists && is_access_list(name))) {
            ok = fremovexattr(to, name) == 0 || errno == ENODATA;
        }
    }
    for (ssize_t at = 0; ok && at < old_length;
         at += static_cast<ssize_t>(std::strlen(old_names + at)) + 1) {
        if (lists || !is_access_list(old_names + at)) {
            ok = copy_attribute(to, from, old_names + at);
        }
    }
    std::free(old_names);
    std::free(new_names);
    return ok;
}

// The file attributes a file's owner may set, less those that would keep
// the new file from being written or renamed (immutable, append only: such
// a file is never replaced) and those the file system keeps for itself.
constexpr int settable_flags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                               FS_NOATIME_FL | FS_NOTAIL_FL | FS_DIRSYNC_FL | FS_TOPDIR_FL |
                               FS_NOCOW_FL | FS_NOCOMP_FL | FS_PROJINHERIT_FL
#if defined(FS_DAX_FL)
                               | FS_DAX_FL
#endif
    ;

// The file attributes `fd` has, or false where its file system has none.
bool flags_of(int fd, int& flags) noexcept
{
    flags = 0;
    return ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
}

// `to`'s settable file attributes made `from`'s; whether they are now.
bool same_flags(int to, int from) noexcept
{
    int old_flags = 0;
    int new_flags = 0;
    if (!flags_of(from, old_flags)) {
        return !flags_of(to, new_flags) || (new_flags & settable_flags) == 0;
    }
    if (!flags_of(to, new_flags)) {
        return (old_flags & settable_flags) == 0;
    }
    if ((new_flags & settable_flags) != (old_flags & settable_flags)) {
        int wanted = (new_flags & ~settable_flags) | (old_flags & settable_flags);
        (void)ioctl(to, FS_IOC_SETFLAGS, &wanted);
        if (!flags_of(to, new_flags)) {
            return false;
        }
    }
    return (new_flags & settable_flags) == (old_flags & settable_flags);
}

// The project ID (XFS, ext4 quotas by project), where the file system has
// one.
bool same_project(int to, int from) noexcept
{
#if defined(FS_IOC_FSGETXATTR)
    struct fsxattr old_x {};
    struct fsxattr new_x {};
    if (ioctl(from, FS_IOC_FSGETXATTR, &old_x) != 0) {
        return true;
    }
    if (ioctl(to, FS_IOC_FSGETXATTR, &new_x) != 0) {
        return old_x.fsx_projid == 0;
    }
    if (new_x.fsx_projid != old_x.fsx_projid) {
        new_x.fsx_projid = old_x.fsx_projid;
        if (ioctl(to, FS_IOC_FSSETXATTR, &new_x) != 0 ||
            ioctl(to, FS_IOC_FSGETXATTR, &new_x) != 0) {
            return false;
        }
    }
    return new_x.fsx_projid == old_x.fsx_projid;
#else
    (void)to;
    (void)from;
    return true;
#endif
}

#else

bool same_attributes(int /*to*/, int /*from*/, bool /*lists*/) noexcept
{
    return true;
}
bool same_flags(int /*to*/, int /*from*/) noexcept
{
    return true;
}
bool same_project(int /*to*/, int /*from*/) noexcept
{
    return true;
}

#endif

} // namespace

void take_folder_project(int to, const char* folder) noexcept
{
#if defined(__linux__) && defined(FS_IOC_FSGETXATTR) && defined(FS_XFLAG_PROJINHERIT)
    const int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return;
    }
    struct fsxattr folder_x {};
    struct fsxattr x {};
    if (ioctl(dir, FS_IOC_FSGETXATTR, &folder_x) == 0 &&
        (folder_x.fsx_xflags & FS_XFLAG_PROJINHERIT) != 0 &&
        ioctl(to, FS_IOC_FSGETXATTR, &x) == 0 && x.fsx_projid != folder_x.fsx_projid) {
        x.fsx_projid = folder_x.fsx_projid;
        (void)ioctl(to, FS_IOC_FSSETXATTR, &x); // where it can't, naming it fails and says so
    }
    (void)close(dir);
#else
    (void)to;
    (void)folder;
#endif
}

bool carry_exactly(int to, int from, const struct stat& st) noexcept
{
    if (st.st_nlink > 1) {
        return false; // a rename would split the names
    }
    // The owner first (giving a file away clears its set-ID bits), the
    // attributes next (an access control list sets the group's bits), the
    // mode last.
    if (fchown(to, st.st_uid, st.st_gid) != 0 || !same_attributes(to, from, true) ||
        !same_flags(to, from) || !same_project(to, from) || fchmod(to, st.st_mode & 07777) != 0) {
        return false;
    }
    struct stat now {};
    return fstat(to, &now) == 0 && now.st_uid == st.st_uid && now.st_gid == st.st_gid &&
           (now.st_mode & 07777) == (st.st_mode & 07777);
}

void carry_early(int to, int from) noexcept
{
#if defined(__linux__)
    (void)same_flags(to, from);
#else
    (void)to;
    (void)from;
#endif
}

void carry_rights(int to, int from, const struct stat& st) noexcept
{
    (void)fchmod(to, 0600); // never wider than this meanwhile
    if (fchown(to, st.st_uid, st.st_gid) != 0) {
        (void)fchown(to, static_cast<uid_t>(-1), st.st_gid);
    }
    struct stat now {};
    const bool group = fstat(to, &now) == 0 && now.st_gid == st.st_gid;
    mode_t mode = (st.st_mode & 0777) | (now.st_uid == st.st_uid ? 0 : 0600);
    if (!group) {
        mode &= ~static_cast<mode_t>(070);
    }
    if (!same_attributes(to, from, group)) {
        (void)same_attributes(to, from, false);
    }
    (void)fchmod(to, mode);
}

cleared_rights rights_a_write_clears(int fd, const struct stat& st) noexcept
{
    cleared_rights r;
    r.mode = st.st_mode & 07777;
#if defined(__linux__)
    const ssize_t n =
        fgetxattr(fd, "security.capability", r.capability_value, sizeof r.capability_value);
    if (n > 0) {
        r.capability = true;
        r.capability_size = static_cast<std::size_t>(n);
    }
#else
    (void)fd;
#endif
    return r;
}

bool may_put_back(const cleared_rights& r, const struct stat& st) noexcept
{
    const uid_t me = geteuid();
    const bool set_id = (r.mode & (S_ISUID | S_ISGID)) != 0;
    return (!set_id || me == 0 || me == st.st_uid) && (!r.capability || me == 0);
}

bool put_back(int fd, const cleared_rights& r) noexcept
{
    bool ok = true;
#if defined(__linux__)
    if (r.capability) {
        // Set first: setting a capability clears nothing, a mode set after
        // it stays.
        unsigned char now[sizeof r.capability_value];
        ok = fsetxattr(fd, "security.capability", r.capability_value, r.capability_size, 0) == 0 &&
             fgetxattr(fd, "security.capability", now, sizeof now) ==
                 static_cast<ssize_t>(r.capability_size) &&
             std::memcmp(now, r.capability_value, r.capability_size) == 0;
    }
#endif
    struct stat st {};
    return fchmod(fd, r.mode) == 0 && fstat(fd, &st) == 0 && (st.st_mode & 07777) == r.mode && ok;
}

} // namespace txb_cli
