// What is said of what a stopped run left: its temporary files, and a copy
// in place it began, which this run finishes or reads around.
#include "txbhog.hpp"

namespace txbhog {

void say_removed(const char* name) noexcept
{
    say("Removed a temporary file that a stopped run left beside the archive", name);
}

// write_output hands this to begin_replacement as the first of three callbacks, with
// say_output_finished and say_copy_left after it, so its signature and its place in that list must
// stay in step.
void say_output_removed(const char* name) noexcept
{
    say("Removed a temporary file that a stopped run left beside the output", name);
}

void say_finished(const char* name) noexcept
{
    say("Finished copying in the new archive that a stopped run had begun to copy into the archive",
        name);
}

void say_output_finished(const char* name) noexcept
{
    say("Finished copying in the new file that a stopped run had begun to copy into the file",
        name);
}

void say_cannot_finish(const char* name, int code) noexcept
{
    // A `code` of 0 means that no system call failed: the copy itself is missing or belongs to
    // another run. Any other code is a system error, whose reason say_why adds after the name.
    if (code == 0) {
        say("A stopped run began to copy a new archive into the archive, and the copy it names is "
            "missing or is not that run's own, so the archive was left as it is",
            name);
        return;
    }
    say_why("A stopped run began to copy a new archive into the archive, and the copy can't be "
            "finished, so the archive was left as it is",
            name, code);
}

void say_cannot_believe(const char* name) noexcept
{
    say("Warning: the archive ends in what an earlier version wrote while it copied a new archive "
        "in, but no copy beside it can be used and what precedes it is not a whole archive; the "
        "archive is read as it is",
        name);
}

void say_cut(const char* name, std::uint64_t bytes) noexcept
{
    // The number goes between the two pieces, which carry the spaces around it: 12 gives "Cut away
    // the 12 bytes that".
    say_number("Cut away the ", bytes,
               " bytes that a stopped run had left past the archive's end, the record of a "
               "change it never began",
               name);
}

// The counterpart of say_cut for a run that leaves those bytes in the file and only reads around
// them.
void say_reading_old_end(const char* name, std::uint64_t bytes) noexcept
{
    say_number("Warning: a stopped run left ", bytes,
               " bytes past the archive's end, the record of a change it never began; the "
               "archive is read without them",
               name);
}

// The name shown is the copy's, not that of the file it was made for, so that the user can find
// what was left.
void say_copy_left(const char* copy, int code) noexcept
{
    // With 0 the copy was left on purpose, as it may still be needed by the file it was made for;
    // otherwise removing it failed.
    if (code == 0) {
        say("Left the copy that a stopped run's change was finished from, for the file it was "
            "made for: this file is another, a copy of that one",
            copy);
        return;
    }
    say_why("Can't remove the copy that a stopped run's change was finished from, which is left "
            "beside it",
            copy, code);
}

void say_adopted(const char* name) noexcept
{
    say("Put in place the whole new archive that a stopped run had kept beside it", name);
}

void say_kept_aside_left(const char* kept) noexcept
{
    say("Warning: a file beside the archive holds a new archive that a stopped run could not put "
        "in place; it was left as it is and not used, as the archive is still there",
        kept);
}

void say_unfinished(const char* name, int code) noexcept
{
    say_why("Can't finish copying the new archive into the archive; the archive keeps a record of "
            "the copy, and the next txbhog command on it finishes it",
            name, code);
}

// write_output says this both where a replacement can't begin and where its commit fails, so the
// words have to fit either moment.
void say_output_unfinished(const char* name, int code) noexcept
{
    say_why("Can't finish copying the new file into the file; the file keeps a record of the "
            "copy, and the next txbhog command that writes it finishes it",
            name, code);
}

void say_reading_copy(const char* name, const char* copy) noexcept
{
    // say shows one name, at the end, and this message needs two: the archive's goes out first,
    // then the words, then say adds the copy's. The middle part goes to messages() so that it is
    // silenced along with the rest where standard error is a file that a message would damage.
    print_shown(name);
    txb_cli::print(messages(),
                   " is part way through a copy of a new archive into it, which a stopped "
                   "run began and this run may not finish; reading that new archive "
                   "instead");
    say("", copy);
}

// Either wording promises an unchanged file, so this may be called only where the wait ended
// before anything was written to it.
void say_gave_up(const char* name, bool output) noexcept
{
    say(output ? "Gave up waiting for another program to finish with the output, which was left "
                 "unchanged"
               : "Gave up waiting for another program to finish with the archive, which was left "
                 "unchanged",
        name);
}

void say_unlocked(const char* name) noexcept
{
    say("Warning: the archive's file system keeps no locks, so other programs that change the "
        "archive meanwhile can't be kept out; a change made meanwhile is still caught before "
        "the archive is replaced",
        name);
}

} // namespace txbhog
