// The view mode: which list is in view, and which list the directory/tree switch (the
// statistics command) shows from Directory mode. Its steps are the only code that changes it;
// each command that changes the view takes one. The program's three mode flags are read from
// it, never stored:
//
//   in view          DIRORTREE_FLAG  TREEDUMPPOOLFLAG  TREEDUMPPOOL_DIRONLYFLAG
//   Directory        -1              those of the switch's other side (below)
//   TreeFile          0               1                 0
//   TreeDirectory     0               0                 1
//   Hex               0               0                 0
//
// and from the start of a TreeFILE toggle until it ends, TREEDUMPPOOLFLAG reads 1 whatever is
// in view (a stopped toggle puts back the mode it started from, a finished one takes its step).
//
// Invariants every step keeps: exactly one list is in view; the other side is never
// Directory, and outside Directory mode it is the list in view.
#pragma once

#include <cstdint>

namespace brimlow {

// The lists a view can show.
enum class Mode : uint8_t { Directory, TreeFile, TreeDirectory, Hex };

class ViewMode {
  public:
    // Directory mode, with the tree list of files on the other side: the mode at start.
    ViewMode() = default;
    // `view` in view (from Directory mode, TreeFile on the other side).
    explicit ViewMode(Mode view)
        : view_(view), side_(view == Mode::Directory ? Mode::TreeFile : view) {}

    // Which list is in view.
    Mode view() const { return view_; }
    // TreeFile or TreeDirectory in view.
    bool tree() const { return view_ == Mode::TreeFile || view_ == Mode::TreeDirectory; }
    // What the switch shows from Directory mode: the last list other than the directory's that
    // was in view (TreeFile before any); outside Directory mode, the list in view.
    Mode side() const { return side_; }
    // A TreeFILE toggle has begun and not ended.
    bool file_toggle_running() const { return file_toggle_; }

    // ---- the program's mode flags ----
    int64_t DIRORTREE_FLAG() const { return view_ == Mode::Directory ? -1 : 0; }
    int64_t TREEDUMPPOOLFLAG() const { return file_toggle_ || side_ == Mode::TreeFile ? 1 : 0; }
    int64_t TREEDUMPPOOL_DIRONLYFLAG() const { return side_ == Mode::TreeDirectory ? 1 : 0; }

    // ---- the steps ----

    // A TreeFILE toggle begins (its walk and list build follow).
    void file_toggle_begins() { file_toggle_ = true; }
    // The TreeFILE toggle done: Directory mode goes to TreeFile; any other view to Directory
    // mode, with TreeFile on the other side.
    void tree_files_toggled() {
        go(view_ == Mode::Directory ? Mode::TreeFile : Mode::Directory, Mode::TreeFile);
    }
    // The TreeDIRECTORY toggle done: TreeDirectory goes to Directory mode (TreeDirectory on the
    // other side); any other view to TreeDirectory.
    void tree_directories_toggled() {
        go(view_ == Mode::TreeDirectory ? Mode::Directory : Mode::TreeDirectory,
           Mode::TreeDirectory);
    }
    // A file opened for the hex view (from Directory mode, the only one Enter works in).
    void hex_opened() { go(Mode::Hex, Mode::Hex); }
    // The directory/tree switch: Directory mode goes to the other side; any other view to
    // Directory mode, with itself on the other side.
    void switched() {
        if (view_ == Mode::Directory)
            go(side_, side_);
        else
            go(Mode::Directory, view_);
    }

    bool operator==(const ViewMode&) const = default;

  private:
    void go(Mode view, Mode side) {
        view_ = view;
        side_ = side;
        file_toggle_ = false;
    }

    Mode view_ = Mode::Directory;
    Mode side_ = Mode::TreeFile;
    bool file_toggle_ = false;
};

}  // namespace brimlow
