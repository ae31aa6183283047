#include "ozrel/Tools/OptMain.h"

#include "ozrel/Bytecode/BytecodeReader.h"
#include "ozrel/Bytecode/BytecodeRoundTrip.h"
#include "ozrel/Bytecode/BytecodeWriter.h"
#include "ozrel/Dialect/Arith/ArithOps.h"
#include "ozrel/Dialect/Func/FuncOps.h"
#include "ozrel/Dialect/Quant/QuantDialect.h"
#include "ozrel/Dialect/Tensor/TensorOps.h"
#include "ozrel/IR/BuiltinOps.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/Verifier.h"
#include "ozrel/Interfaces/InferredShapeRemarks.h"
#include "ozrel/Parser/Parser.h"
#include "ozrel/Printer/AsmState.h"
#include "ozrel/Rewrite/Canonicalize.h"
#include "ozrel/Tools/DiagnosticVerifier.h"
#include "ozrel/Tools/SourceDiagnosticPrinter.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__unix__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define OZREL_MAP_INPUT_FILES 1
#endif

namespace ozrel {

using brenvo::ArrayRef;
using brenvo::raw_ostream;
using brenvo::StringRef;

namespace {

constexpr StringRef kSplitMarker = "// -----";

// Caps --threads at a figure no machine here reaches, so a typo cannot ask for millions.
constexpr unsigned kMaxThreads = 1024;

struct FlagOption {
  StringRef name;
  bool OptOptions::*field;
};

constexpr FlagOption kFlagOptions[] = {
    {"--canonicalize", &OptOptions::canonicalize},
    {"--show-inferred-shapes", &OptOptions::showInferredShapes},
    {"--emit-bytecode", &OptOptions::emitBytecode},
    {"--bytecode-roundtrip", &OptOptions::bytecodeRoundTrip},
    {"--print-generic", &OptOptions::printGeneric},
    {"--print-locations", &OptOptions::printLocations},
    {"--split-input", &OptOptions::splitInput},
    {"--check-diagnostics", &OptOptions::checkDiagnostics},
    {"--allow-unregistered-dialect", &OptOptions::allowUnregisteredDialects},
    {"--timing", &OptOptions::timing},
    {"--help", &OptOptions::showHelp},
    {"-h", &OptOptions::showHelp},
};

StringRef trimBlanks(StringRef s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s = s.drop_front(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s = s.drop_back(1);
  return s;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Maps a large regular file instead of copying it into fresh memory; 0 when the file is small,
// not regular or cannot be mapped, and is to be read instead (which reports any error).
unsigned mapInputFile(const std::string &path, brenvo::SourceMgr &sourceMgr) {
#ifdef OZREL_MAP_INPUT_FILES
  constexpr off_t kLeastMapped = 64 << 10;
  if (path == "-")
    return 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return 0;
  unsigned id = 0;
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= kLeastMapped)
    id = sourceMgr.addMappedFile(fd, size_t(info.st_size), path);
  ::close(fd);
  return id;
#else
  (void)path;
  (void)sourceMgr;
  return 0;
#endif
}

bool writeOutput(const std::string &path, StringRef text, std::string &error) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = "cannot open output file '" + path + "': " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  int savedErrno = errno;
  ok = std::fclose(file) == 0 && ok;
  if (!ok)
    error = "cannot write output file '" + path + "': " + std::strerror(savedErrno);
  return ok;
}

// The IR of the last case of a process that ends right after it. Freeing it would walk every
// operation only to hand back memory the end of the process hands back at once; held here, it
// stays reachable, so a leak checker does not report it.
struct {
  OZRELContext *context = nullptr;
  Operation *module = nullptr;
  Operation *copy = nullptr;
} keptUntilExit;

// Runs one case in its own context; true when it succeeded (for a diagnostics check: when the
// diagnostics matched the announcements).
// With `keepUntilExit` the IR and its context are left for the end of the process to reclaim.
bool runCase(const OptOptions &options, const DialectRegistry &registry,
             const brenvo::SourceMgr &sourceMgr, unsigned bufferId, const InputCase &input,
             bool keepUntilExit, raw_ostream &out, raw_ostream &err, PhaseTimes &times) {
  StringRef bufferName = sourceMgr.getBufferName(bufferId);

  bool singleThreaded = options.threads && *options.threads == 1;
  auto ownedContext =
      std::make_unique<OZRELContext>(registry, singleThreaded ? OZRELContext::Threading::DISABLED
                                                              : OZRELContext::Threading::ENABLED);
  OZRELContext &context = *ownedContext;
  context.allowUnregisteredDialects(options.allowUnregisteredDialects);
  if (options.threads && !singleThreaded)
    context.setNumThreads(*options.threads);

  std::unique_ptr<DiagnosticVerifier> verifier;
  if (options.checkDiagnostics)
    verifier = std::make_unique<DiagnosticVerifier>(bufferName, input.text, input.firstLine);
  SourceDiagnosticPrinter printer(sourceMgr, bufferId, err);
  bool sawError = false;
  // The engine runs handlers under its lock, so diagnostics from verifier threads arrive one at
  // a time.
  DiagnosticEngine::HandlerID handler =
      context.getDiagEngine().registerHandler([&](Diagnostic &diag) -> brenvo::LogicalResult {
        if (diag.getSeverity() == DiagnosticSeverity::Error)
          sawError = true;
        if (verifier)
          verifier->process(diag);
        else
          printer.print(diag);
        return brenvo::success();
      });

  // Each case is parsed where it stands, so every position it reports is its line in the file.
  auto start = std::chrono::steady_clock::now();
  OwningOpRef<ModuleOp> module =
      isBytecode(input.text) ? readBytecodeModule(input.text, &context, bufferName)
                             : parseSourceString(input.text, &context, bufferName, input.firstLine);
  times.parse += secondsSince(start);

  bool ok = static_cast<bool>(module);
  if (ok) {
    start = std::chrono::steady_clock::now();
    ok = brenvo::succeeded(verify(module->getOperation()));
    times.verify += secondsSince(start);
  }
  if (ok && options.canonicalize) {
    start = std::chrono::steady_clock::now();
    ok = brenvo::succeeded(canonicalize(module->getOperation()));
    times.canonicalize += secondsSince(start);
  }
  // The remarks describe the IR that is printed, so they come after any rewriting.
  if (ok && options.showInferredShapes)
    emitInferredShapeRemarks(module->getOperation());
  OwningOpRef<Operation *> copy;
  Operation *result = ok ? module->getOperation() : nullptr;
  if (ok && options.bytecodeRoundTrip) {
    copy = roundTripThroughBytecode(result);
    result = copy.get();
    ok = result != nullptr;
  }
  if (ok && !verifier) {
    start = std::chrono::steady_clock::now();
    if (options.emitBytecode) {
      ok = brenvo::succeeded(writeBytecodeToFile(result, out));
    } else {
      OpPrintingFlags flags;
      flags.printGenericOpForm(options.printGeneric).enableDebugInfo(options.printLocations);
      result->print(out, flags);
      out << "\n";
    }
    times.print += secondsSince(start);
  }
  start = std::chrono::steady_clock::now();
  context.getDiagEngine().eraseHandler(handler);
  if (keepUntilExit) {
    keptUntilExit.context = ownedContext.release();
    keptUntilExit.module = module.release();
    keptUntilExit.copy = copy.release();
  } else {
    copy = nullptr;
    module = nullptr;
    ownedContext = nullptr;
  }
  times.teardown += secondsSince(start);

  if (verifier)
    return brenvo::succeeded(verifier->finish(err));
  return ok && !sawError;
}

} // namespace

brenvo::LogicalResult parseOptCommandLine(ArrayRef<StringRef> args, OptOptions &options,
                                          std::string &error) {
  bool sawInput = false;
  bool onlyPositional = false;
  for (size_t i = 0; i < args.size(); ++i) {
    StringRef arg = args[i];
    if (!onlyPositional && arg == "--") {
      onlyPositional = true;
      continue;
    }
    if (onlyPositional || arg == "-" || !arg.starts_with("-")) {
      if (sawInput) {
        error = "more than one input file: '" + options.inputFile + "' and '" + arg.str() + "'";
        return brenvo::failure();
      }
      options.inputFile = arg.str();
      sawInput = true;
      continue;
    }

    bool known = false;
    for (const FlagOption &flag : kFlagOptions) {
      if (arg == flag.name) {
        options.*flag.field = true;
        known = true;
        break;
      }
      if (arg.starts_with(flag.name) && arg.size() > flag.name.size() &&
          arg[flag.name.size()] == '=') {
        error = "option '" + flag.name.str() + "' takes no value";
        return brenvo::failure();
      }
    }
    if (known)
      continue;

    // Options with a value take it as the next argument or, for long ones, after '='.
    StringRef name = arg;
    std::optional<StringRef> value;
    size_t eq = arg.find('=');
    if (arg.starts_with("--") && eq != StringRef::npos) {
      name = arg.take_front(eq);
      value = arg.drop_front(eq + 1);
    }
    if (name != "--threads" && name != "-o") {
      error = "unknown option '" + arg.str() + "'";
      return brenvo::failure();
    }
    if (!value) {
      if (i + 1 >= args.size()) {
        error = "option '" + name.str() + "' needs a value";
        return brenvo::failure();
      }
      value = args[++i];
    }
    if (name == "-o") {
      if (value->empty()) {
        error = "option '-o' needs a file name";
        return brenvo::failure();
      }
      options.outputFile = value->str();
      continue;
    }
    unsigned threads = 0;
    if (value->getAsInteger(10, threads) || threads > kMaxThreads) {
      error = "invalid value '" + value->str() + "' for option '--threads' (expected 0 to " +
              std::to_string(kMaxThreads) + ")";
      return brenvo::failure();
    }
    options.threads = threads;
  }
  if (options.emitBytecode && options.splitInput) {
    // Bytecode has no separator line, so split cases could not be told apart in the output.
    error = "option '--emit-bytecode' cannot be combined with '--split-input'";
    return brenvo::failure();
  }
  return brenvo::success();
}

void printOptUsage(raw_ostream &os, StringRef toolName) {
  os << "usage: " << toolName << " [options] [FILE|-]\n"
     << "\n"
     << "Reads a module from FILE (standard input for '-' or no FILE), as text or bytecode,\n"
     << "verifies it and prints it.\n"
     << "\n"
     << "options:\n"
     << "  --canonicalize                run every canonicalization pattern and fold\n"
     << "  --show-inferred-shapes        report inferred result shapes as remarks\n"
     << "  --emit-bytecode               write bytecode instead of text\n"
     << "  --bytecode-roundtrip          write what a copy through bytecode holds (for tests)\n"
     << "  --print-generic               print every operation in the generic form\n"
     << "  --print-locations             print the location of every operation\n"
     << "  --split-input                 treat lines '// -----' as bounds of independent cases\n"
     << "  --check-diagnostics           check diagnostics against the input's expect-* "
        "comments\n"
     << "  --allow-unregistered-dialect  accept operations of dialects nobody registered\n"
     << "  --threads N                   verify on N threads (1: no worker threads, 0: every "
        "core)\n"
     << "  --timing                      print how long each phase took to standard error\n"
     << "  -o FILE                       write the output to FILE\n"
     << "  -h, --help                    print this help\n"
     << "\n"
     << "Exit status: 0 on success, 1 after a diagnosed error, 2 on a usage error.\n";
}

brenvo::SmallVector<InputCase, 4> splitInputCases(StringRef buffer) {
  brenvo::SmallVector<InputCase, 4> cases;
  const char *caseStart = buffer.data();
  unsigned caseLine = 1;
  unsigned line = 1;
  StringRef rest = buffer;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    StringRef lineText = end == StringRef::npos ? rest : rest.take_front(end);
    StringRef after =
        end == StringRef::npos ? StringRef(rest.data() + rest.size(), 0) : rest.drop_front(end + 1);
    if (trimBlanks(lineText) == kSplitMarker) {
      cases.push_back(
          InputCase{StringRef(caseStart, size_t(lineText.data() - caseStart)), caseLine});
      caseStart = after.data();
      caseLine = line + 1;
    }
    rest = after;
    ++line;
  }
  cases.push_back(
      InputCase{StringRef(caseStart, size_t(buffer.data() + buffer.size() - caseStart)), caseLine});
  return cases;
}

void PhaseTimes::report(raw_ostream &os) const {
  auto row = [&](StringRef name, double seconds) {
    char text[64];
    std::snprintf(text, sizeof(text), "  %-8s %10.6f s\n", name.str().c_str(), seconds);
    os << text;
  };
  os << "timing (wall clock):\n";
  row("read", read);
  row("parse", parse);
  row("verify", verify);
  row("rewrite", canonicalize);
  row("print", print);
  row("teardown", teardown);
  row("total", read + parse + verify + canonicalize + print + teardown);
}

int runOpt(const OptOptions &options, const DialectRegistry &registry,
           const brenvo::SourceMgr &sourceMgr, unsigned bufferId, raw_ostream &out,
           raw_ostream &err, PhaseTimes *times) {
  PhaseTimes localTimes;
  PhaseTimes &phaseTimes = times ? *times : localTimes;
  StringRef buffer = sourceMgr.getBufferText(bufferId);
  brenvo::SmallVector<InputCase, 4> cases;
  if (options.splitInput && !isBytecode(buffer))
    cases = splitInputCases(buffer);
  else
    cases.push_back(InputCase{buffer, 1});

  // Text output of a single case streams straight out: nothing is printed before the run has
  // succeeded, so nothing would need taking back. Bytecode is written whole or not at all.
  if (cases.size() == 1 && !options.emitBytecode) {
    bool keep = options.exitAfterRun && !keptUntilExit.context;
    return runCase(options, registry, sourceMgr, bufferId, cases.front(), keep, out, err,
                   phaseTimes)
               ? 0
               : 1;
  }

  bool allOk = true;
  bool printedAny = false;
  for (const InputCase &input : cases) {
    std::string caseOutput;
    // Printed text is about as long as the text read, so the output grows without copies.
    if (!options.emitBytecode && !options.checkDiagnostics && !isBytecode(input.text))
      caseOutput.reserve(input.text.size() + input.text.size() / 8);
    brenvo::raw_string_ostream caseOut(caseOutput);
    bool keep = options.exitAfterRun && &input == &cases.back() && !keptUntilExit.context;
    bool ok =
        runCase(options, registry, sourceMgr, bufferId, input, keep, caseOut, err, phaseTimes);
    caseOut.flush();
    allOk = allOk && ok;
    // A failed case contributes nothing, not even what it wrote before failing.
    if (!ok || caseOutput.empty())
      continue;
    if (printedAny)
      out << kSplitMarker << "\n";
    out << caseOutput;
    printedAny = true;
  }
  return allOk ? 0 : 1;
}

void registerPlatformDialects(DialectRegistry &registry) {
  registry
      .insert<func::FuncDialect, arith::ArithDialect, tensor::TensorDialect, quant::QuantDialect>();
}

int optMain(int argc, char **argv, const DialectRegistry &registry, StringRef toolName) {
  raw_ostream &err = brenvo::errs();
  brenvo::SmallVector<StringRef, 8> args;
  for (int i = 1; i < argc; ++i)
    args.push_back(argv[i]);

  OptOptions options;
  std::string error;
  if (brenvo::failed(parseOptCommandLine(args, options, error))) {
    err << toolName << ": " << error << "\n\n";
    printOptUsage(err, toolName);
    err.flush();
    return 2;
  }
  if (options.showHelp) {
    printOptUsage(brenvo::outs(), toolName);
    brenvo::outs().flush();
    return 0;
  }

  // The process ends when the run does.
  options.exitAfterRun = true;
#if defined(__GLIBC__)
  // A run frees large tables (the parser's names) and then allocates others (the printer's).
  // Kept in the heap rather than mapped and unmapped one by one, freed memory is reused instead
  // of being faulted in afresh, which costs more than the work done in it.
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
  PhaseTimes times;
  auto start = std::chrono::steady_clock::now();
  brenvo::SourceMgr sourceMgr;
  StringRef bufferName = options.inputFile == "-" ? StringRef("<stdin>") : options.inputFile;
  unsigned bufferId = mapInputFile(options.inputFile, sourceMgr);
  if (!bufferId) {
    std::string contents;
    if (!brenvo::readFileOrStdin(options.inputFile, contents, error)) {
      err << toolName << ": " << error << "\n";
      err.flush();
      return 1;
    }
    bufferId = sourceMgr.addBuffer(std::move(contents), bufferName);
  }
  times.read = secondsSince(start);

  int status = 0;
  if (options.outputFile == "-") {
    raw_ostream &out = brenvo::outs();
    status = runOpt(options, registry, sourceMgr, bufferId, out, err, &times);
    out.flush();
  } else {
    std::string output;
    brenvo::raw_string_ostream out(output);
    status = runOpt(options, registry, sourceMgr, bufferId, out, err, &times);
    out.flush();
    if (!writeOutput(options.outputFile, output, error)) {
      err << toolName << ": " << error << "\n";
      status = 1;
    }
  }
  if (options.timing)
    times.report(err);
  err.flush();
  return status;
}

} // namespace ozrel
