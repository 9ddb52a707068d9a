// ENBRIEF: a text file in (CR LF or LF line breaks), a TXB file out.
#include "tool.hpp"

int main(int argc, char** argv)
{
    static constexpr txb_cli::tool enbrief{
        "ENBRIEF V1.0 - part of txbtools, free software under the MIT licence\n"
        "Text to TXB converter for Descent HOG files.\n"
        "Converts a ascii text files to *.txb descent hog file format.\n"
        "Usage: ENBRIEF <text file name> <txb file name>\n"
        "Example: ENBRIEF breifing.txt breifing.txb\n",
        "Can't open file",
        "Can't read file",
        text_to_txb,
    };
    return txb_cli::run(enbrief, argc, argv);
}
