/*
 * Runs a child process with its stdin and stdout on pipes and exchanges JSON with it, one document
 * per line. Call() writes a request and blocks until the next line arrives, while Read() alone
 * takes a line the child sends unasked. Nothing matches replies to requests but their order, so
 * each line must be read exactly once.
 */
#pragma once

#include <json/json.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// A helper process that answers one JSON line on stdout for every JSON line written to its stdin.
class LinePeerProcess {
 public:
  explicit LinePeerProcess(const std::vector<std::string>& argv) {
    int to_child[2], from_child[2];
    // If a pipe cannot be made, both streams stay null and Read() and Call() return nullopt.
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      // The child must not keep the write end of its own stdin, or it would never see end of file
      // when the parent closes its side.
      close(to_child[1]);
      close(from_child[0]);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      // Reached only if execv fails. _exit() skips the exit handlers and stdio buffers copied from
      // the parent.
      _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    in_ = fdopen(to_child[1], "w");
    out_ = fdopen(from_child[0], "r");
  }

  ~LinePeerProcess() {
    // Closing the child's stdin is its signal to finish; waitpid() then blocks until it has
    // exited.
    if (in_) fclose(in_);
    if (out_) fclose(out_);
    if (pid_ > 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }

  // The next reply, or nullopt when the helper has gone.
  std::optional<Json::Value> Read() {
    if (!out_) return std::nullopt;
    std::string line;
    int c;
    while ((c = fgetc(out_)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    // End of file, an empty line and, below, a line that is not valid JSON all give nullopt.
    if (line.empty()) return std::nullopt;
    Json::Value v;
    Json::CharReaderBuilder b;
    std::string errs;
    std::unique_ptr<Json::CharReader> reader(b.newCharReader());
    if (!reader->parse(line.data(), line.data() + line.size(), &v, &errs)) return std::nullopt;
    return v;
  }

  std::optional<Json::Value> Call(const Json::Value& request) {
    if (!in_) return std::nullopt;
    Json::StreamWriterBuilder w;
    // No indentation means no line breaks inside the document, which the one-line framing depends
    // on.
    w["indentation"] = "";
    std::string line = Json::writeString(w, request) + "\n";
    fputs(line.c_str(), in_);
    // A pipe stream is buffered, so without the flush the child might never see the request and
    // Read() would wait forever.
    fflush(in_);
    return Read();
  }

 private:
  pid_t pid_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};
