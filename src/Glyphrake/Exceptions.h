#pragma once
// The engine's own error kinds. The program's OCR layer maps them onto its platform exceptions.
// OpenCV errors (cv::Exception) pass through unchanged.

#include <stdexcept>
#include <string>

namespace Glyphrake {

class GlyphrakeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A model or character list file that does not exist; what() is the missing path.
class FileNotFoundError : public GlyphrakeError {
public:
    explicit FileNotFoundError(const std::string& path) : GlyphrakeError(path), m_path(path) {}
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// The caller's cancellation was requested; a running model was told to stop first.
class OperationCanceledError : public GlyphrakeError {
public:
    OperationCanceledError() : GlyphrakeError("The operation was canceled.") {}
};

// The inference runtime failed (loading or running a model), or a model does not keep the
// engine's input and output contract. Code is the runtime's error code, 0 when it has none.
class ModelError : public GlyphrakeError {
public:
    explicit ModelError(const std::string& message, int code = 0) : GlyphrakeError(message), m_code(code) {}
    int Code() const { return m_code; }

private:
    int m_code;
};

}  // namespace Glyphrake
