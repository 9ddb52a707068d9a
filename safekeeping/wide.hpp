// Windows: file names as the system takes them.
#ifndef TXB_CLI_WIDE_HPP
#define TXB_CLI_WIDE_HPP

namespace txb_cli {

// A UTF-8 name as a wide one, or null. The caller frees it.
wchar_t* widen(const char* utf8) noexcept;

} // namespace txb_cli

#endif // TXB_CLI_WIDE_HPP
