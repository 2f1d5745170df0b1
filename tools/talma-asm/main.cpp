// talma-asm: the command line. Reads one source, writes a host code file
// (or with --image the image of its single module), and reports every line
// it cannot assemble as FILE:LINE: reason.
#include <string>
#include <string_view>
#include <vector>

#include "asm.h"
#include "rt.h"

namespace {

constexpr std::string_view kUsage =
    "usage: talma-asm [--order 1|2|3] [--ebcdic] [--image] [-o OUTPUT] SOURCE\n"
    "  Assembles SOURCE (see tools/README.md) into a host code file holding\n"
    "  all its modules (default OUTPUT: SOURCE with the extension .tkc).\n"
    "  --order N  byte order of the modules' integers: 1 most significant\n"
    "             byte first, 2 least significant first (default), 3 the\n"
    "             high 16-bit half first, each half least significant first\n"
    "  --ebcdic   the modules' texts in EBCDIC (code page 037)\n"
    "  --image    write the module image of a source with one module\n"
    "             (default OUTPUT: SOURCE with the extension .tkm)";

// One line on standard error.
void diag(std::string_view line) { RtDiagLine(std::string(line) + "\n"); }

// Records the exit code before ending the run, since RtFinish does not come back. Callers rely on
// that too: they put no return after a call and let the code below assume the failed case is gone.
[[noreturn]] void finish(int code)
{
    RtSetExitCode(code);
    RtFinish(0);
}

// Ends with status 2, so a bad command line can be told from a failed read, assembly or write,
// which ends with 1. An empty problem prints the usage alone.
[[noreturn]] void usage(std::string_view problem)
{
    if (!problem.empty()) diag("talma-asm: " + std::string(problem));
    diag(kUsage);
    finish(2);
}

// The text is a fixed 40 characters padded with blanks, with no terminator. When it is all blanks
// the search yields npos, and npos + 1 wraps to 0, so the erase leaves an empty string.
std::string fileText(const std::array<char, 40>& text)
{
    std::string s(text.begin(), text.end());
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Appends the file's bytes to out in blocks of up to 4096. On failure it has already printed the
// reason, so the caller only needs to set the exit status.
bool readAll(const std::string& path, std::int32_t pool, std::string& out)
{
    std::int32_t fileNo = 0;
    HostFileFormat format = HostFileFormat::stream;
    std::int32_t recordLength = 0;
    std::byte* block = nullptr;
    HostFileResult result = HostFileResult::ok;
    std::array<char, 40> text{};
    RtFileOpen(path, HostFileMode::vread, 0, fileNo, format, recordLength, pool, 0, block, result, text);
    if (result != HostFileResult::ok) {
        diag("talma-asm: " + path + ": " + fileText(text));
        return false;
    }
    std::vector<char> buffer(4096);
    while (true) {
        // Set anew each round: it goes in as the buffer's capacity and is afterwards taken as the
        // number of bytes to append.
        std::int32_t length = static_cast<std::int32_t>(buffer.size());
        RtFileRead(fileNo, buffer, length, result, text);
        // End of file is also a result other than ok, so it must be tested first or every complete
        // read would end as an error.
        if (result == HostFileResult::eof) break;
        if (result != HostFileResult::ok) {
            diag("talma-asm: " + path + ": " + fileText(text));
            return false;
        }
        out.append(buffer.data(), static_cast<std::size_t>(length));
    }
    RtFileClose(fileNo, 0, pool, 0, block, result, text);
    return true;
}

bool writeAll(const std::string& path, std::int32_t pool, const std::vector<std::uint8_t>& bytes)
{
    std::int32_t fileNo = 0;
    HostFileFormat format = HostFileFormat::stream;
    std::int32_t recordLength = 0;
    std::byte* block = nullptr;
    HostFileResult result = HostFileResult::ok;
    std::array<char, 40> text{};
    RtFileOpen(path, HostFileMode::voverwrite, 0, fileNo, format, recordLength, pool, 0, block, result, text);
    if (result == HostFileResult::ok) {
        RtFileWrite(fileNo, std::span(reinterpret_cast<const char*>(bytes.data()), bytes.size()), result,
                    text);
        // The close gets its own result and text so that it cannot overwrite those of a failed
        // write. The first failure is the one reported, and a close failure counts only after a
        // good write.
        HostFileResult closed = HostFileResult::ok;
        std::array<char, 40> closeText{};
        RtFileClose(fileNo, 0, pool, 0, block, closed, closeText);
        if (result == HostFileResult::ok && closed != HostFileResult::ok) {
            result = closed;
            text = closeText;
        }
    }
    if (result != HostFileResult::ok) {
        diag("talma-asm: " + path + ": " + fileText(text));
        return false;
    }
    return true;
}

// A dot counts only after the last slash: "src/a.tal" with ".tkc" gives "src/a.tkc", but
// "v1.2/prog" has its dot in the directory and becomes "v1.2/prog.tkc".
std::string withExtension(const std::string& path, std::string_view extension)
{
    std::size_t slash = path.find_last_of('/');
    std::size_t dot = path.find_last_of('.');
    std::string stem =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
    return stem + std::string(extension);
}

} // namespace

int main(int argc, char** argv)
{
    tasm::Options options;
    bool image = false;
    std::string source, output;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            diag(kUsage);
            finish(0);
        } else if (arg == "--order") {
            if (++i >= argc) usage("--order needs 1, 2 or 3");
            std::string_view v = argv[i];
            if (v != "1" && v != "2" && v != "3") usage("--order needs 1, 2 or 3");
            options.byteOrder = static_cast<std::uint8_t>(v[0] - '0');
        } else if (arg == "--ebcdic") {
            options.ebcdic = true;
        } else if (arg == "--image") {
            image = true;
        } else if (arg == "-o") {
            if (++i >= argc) usage("-o needs a file name");
            output = argv[i];
        } else if (!arg.empty() && arg[0] == '-') {
            usage("unknown option " + std::string(arg));
        } else if (source.empty()) {
            source = arg;
        } else {
            usage("one source at a time");
        }
    }
    if (source.empty()) usage("no source given");
    // Chosen after the loop because --image and -o may follow the source name.
    if (output.empty()) output = withExtension(source, image ? ".tkm" : ".tkc");

    std::int32_t pool = 0;
    bool ok = false;
    // Must precede readAll and writeAll, which hand this pool to each open and close.
    RtFilesInit(4, pool, ok);
    std::string text;
    if (!ok || !readAll(source, pool, text)) finish(1);

    tasm::Result result = tasm::assemble(text, options);
    if (image && result.errors.empty() && result.modules.size() != 1)
        result.errors.push_back(tasm::Error{0, "--image needs a source with exactly one module"});
    if (!result.errors.empty()) {
        for (const auto& e : result.errors)
            diag(source + ":" + (e.line > 0 ? std::to_string(e.line) + ":" : std::string()) + " " + e.reason);
        finish(1);
    }
    // The check above guarantees that modules[0] exists here. The output is opened only past this
    // point, so a source with errors leaves an existing output file untouched.
    const std::vector<std::uint8_t> bytes = image ? result.modules[0].image : tasm::codeFile(result);
    finish(writeAll(output, pool, bytes) ? 0 : 1);
}
