#pragma once

#include "store/file_reading.h"

#include <string>

namespace oskavin {

// The data file as the store last knew it: the file it last read or wrote,
// that content's hash, and an outside version it has already kept aside and
// told. A save asks it whether someone else has written the file since.
class KnownFile {
public:
    // Nothing known yet.
    KnownFile() = default;
    // The file just read, holding `content`.
    KnownFile(const FileIdentity &file, const ContentHash &content) : file_(file), content_(content) {}

    // Whether `now`, the file at `path` as a save finds it, holds a version
    // someone else wrote since, not yet kept aside. Where only the change
    // time moved (a chmod, a link, an ACL, or an edit that put the
    // modification time back) the content tells which; it is looked at
    // before every save where the times cannot tell. A file found unchanged
    // is known by its new times from then on, and `now` takes them.
    bool changed_outside(const std::string &path, FileIdentity &now);

    // `version`, found changed outside, has been kept aside and told: it is
    // not kept or told again.
    void kept_aside(const FileIdentity &version) { outside_version_kept_ = version; }
    // The save wrote `file`, holding `content`.
    void remember(const FileIdentity &file, const ContentHash &content)
    {
        file_ = file;
        content_ = content;
    }
    // What the file a save finds (`now`) is expected to hold: the content
    // last read or written there, or no bytes where there is no file.
    ContentHash expected_content(const FileIdentity &now) const { return now.exists ? content_ : ContentHash(); }

private:
    FileIdentity file_;
    ContentHash content_;
    FileIdentity outside_version_kept_;
};

} // namespace oskavin
