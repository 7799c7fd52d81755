// The tool's standard output, written as the system's own tools write theirs: every write is
// checked, and the stream is flushed and closed before the tool ends, so that a full disk, a
// device that takes nothing (/dev/full) or a file-size limit is a failure with its reason rather
// than a lost summary behind exit code 0.
#pragma once

// Routes `stdout` and `std::cout` through a stream that writes descriptor 1 itself and keeps the
// first failure's reason. A write into a pipe whose reader has gone answers EPIPE instead of
// ending the process by SIGPIPE, and one past the file-size limit EFBIG instead of SIGXFSZ. Lines
// reach a terminal as they are written; elsewhere the stream is buffered. Where the stream cannot
// be made, the process's own `stdout` stays in use and its failures are still found at the end.
void TakeOverStandardOutput();

// Flushes and closes the standard output. Answers 0 when everything the tool wrote reached it,
// otherwise the reason (an errno value) of the first failure.
int FinishStandardOutput();
