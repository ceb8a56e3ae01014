/*
 * Passes bytes to a file descriptor and turns a reported error into a thrown OutputError.
 */
#include "harness/internal/sink.hpp"
#include "platform/file_descriptor.hpp"

namespace harness {

void FdSink::write(std::string_view bytes) {
    if (auto error = platform::write_all(fd_, bytes)) throw OutputError(error->render());
}

}  // namespace harness
