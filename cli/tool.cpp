#include "tool.hpp"

#include "files.hpp"

namespace txb_cli {

namespace {

// Standard output is the programs' only channel: should it fail too,
// nothing is left to tell, and the exit status still does.
void print(const char* text) noexcept
{
    (void)std::fputs(text, stdout);
}

// One message line on standard output, naming the file exactly as typed.
int say(const char* words, const char* name, int code) noexcept
{
    print(words);
    print(" (");
    print_name(name);
    print(")\n");
    return code;
}

// Closing an input that was only read cannot lose data; on these paths the
// outcome is decided already.
void drop(std::FILE* in) noexcept
{
    (void)std::fclose(in);
}

} // namespace

int run(const tool& t, int argc, char** argv) noexcept
{
    argv = utf8_arguments(argc, argv);
    if (argc != 3) {
        print(t.usage);
        return status_usage;
    }
    const char* in_name = argv[1];
    const char* out_name = argv[2];

    const input_file input = open_input(in_name);
    std::FILE* const in = input.stream;
    if (in == nullptr) {
        return say(t.cant_open_input, in_name, status_cannot_open);
    }
    // Opening the output truncates it, so the check comes first.
    if (same_file(input, out_name)) {
        drop(in);
        return say("Input and output are the same file", out_name, status_cannot_open);
    }
    std::FILE* out = open_output(out_name);
    if (out == nullptr) {
        drop(in);
        return say("Can't open file", out_name, status_cannot_open);
    }

    // The conversion reads and writes large blocks itself; a stdio buffer
    // would only add a copy and split each write in two. Should this fail,
    // the streams simply stay buffered.
    (void)std::setvbuf(in, nullptr, _IONBF, 0);
    (void)std::setvbuf(out, nullptr, _IONBF, 0);
    const bool reserved = reserve_output(input, out);
    const txb_status converted = t.convert(in, out);
    if (reserved) {
        release_spare_space(out);
    }
    const bool out_closed = std::fclose(out) == 0;
    const bool in_closed = std::fclose(in) == 0;

    if (converted == txb_status::read_failed) {
        return say(t.cant_read_input, in_name, status_io_failed);
    }
    if (converted == txb_status::write_failed || !out_closed) {
        return say("Can't write file", out_name, status_io_failed);
    }
    return in_closed ? status_ok : status_input_close_failed;
}

} // namespace txb_cli
