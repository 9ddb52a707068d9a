// UNBRIEF: a TXB file in, a text file with CR LF line breaks out.
#include "tool.hpp"

int main(int argc, char** argv)
{
    static constexpr txb_cli::tool unbrief{
        "UNBRIEF V1.0 - part of txbtools, free software under the MIT licence\n"
        "TXB to Text converter for Descent HOG files.\n"
        "Converts a *.txb descent hog file to an ascii file.\n"
        "Usage: UNBRIEF <txb file name> <text file name>\n"
        "Example: UNBRIEF briefing.txb briefing.txt\n",
        "Can't open txb file",
        "Can't read txb file",
        txb_to_text,
    };
    return txb_cli::run(unbrief, argc, argv);
}
