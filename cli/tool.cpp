#include "tool.hpp"

#include "files.hpp"

namespace txb_cli {

namespace {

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
        print(stdout, t.usage);
        return status_usage;
    }
    const char* in_name = argv[1];
    const char* out_name = argv[2];
    input_file input;

    // One message line, naming the file exactly as typed. It goes to
    // standard output, where these programs have always written it and
    // where the scripts and batch files that run them look for it; only
    // when standard output is the data itself (the output or the input
    // file), where it would corrupt it, does it go to standard error.
    const auto say = [&](const char* words, const char* name, int code) {
        std::FILE* const to = stdout_is_data(input, out_name) ? stderr : stdout;
        print(to, words);
        print(to, " (");
        print_name(to, name);
        print(to, ")\n");
        return code;
    };

    input = open_input(in_name);
    std::FILE* const in = input.stream;
    if (in == nullptr) {
        return say(t.cant_open_input, in_name, status_cannot_open);
    }
    // Opening the output truncates it, so the check comes first.
    if (same_file(input, out_name)) {
        drop(in);
        return say("Input and output are the same file", out_name, status_cannot_open);
    }
    std::FILE* const out = open_output(out_name, input);
    if (out == nullptr) {
        drop(in);
        return say("Can't open file", out_name, status_cannot_open);
    }

    // The conversion reads and writes large blocks itself; a stdio buffer
    // would only add a copy and split each write in two. Should this fail,
    // the streams simply stay buffered.
    (void)std::setvbuf(in, nullptr, _IONBF, 0);
    (void)std::setvbuf(out, nullptr, _IONBF, 0);
    const txb_status converted = t.convert(in, out);
    const bool out_closed = close_output(out);
    const bool in_closed = std::fclose(in) == 0;

    if (converted == txb_status::read_failed) {
        return say(t.cant_read_input, in_name, status_io_failed);
    }
    if (converted == txb_status::write_failed || !out_closed) {
        return say("Can't write file", out_name, status_io_failed);
    }
    // The input was read to its end and the output is whole, so a failed
    // close of the input loses nothing: as these programs always have, they
    // end with 255 and say nothing, and callers that test for 255 rely on it.
    return in_closed ? status_ok : status_input_close_failed;
}

} // namespace txb_cli
