#pragma once
// The children a process already has when its own code begins: a shell that
// `exec`s the program hands on whatever it had started itself, such as the
// `tee` behind `exec > >(tee LOG)` or a job sent to the background. They are
// not the program's to stop, yet once the program is a child subreaper
// nothing tells them apart from what a tool left behind (both are children
// it did not start), and neither a start time nor a list taken at the start
// does it exactly: such a child may start processes later on, and those are
// handed to the subreaper as they are orphaned.

namespace platform::inherited_children {

// Called first of all, before main, while no descriptor of the program's own
// is open. Without a child this returns at once, after one system call: the
// usual start. With one, the process starts itself again as its own child,
// with the same arguments, environment, descriptors (closed ones stay
// closed), signal mask and ignored signals, and that child, which has no
// child but those it starts, is the program. This first process then only
// passes each interrupt, termination and hang-up signal on to it, and ends
// as it ended, with its exit status or by its signal; it never returns. Its
// own end by any other means (a SIGKILL that only it was sent) reaches the
// program as SIGTERM, which stops the run as that signal always does.
// Should the start fail, the process goes on as the program, as it always
// did. Linux only: the portable path adopts nothing, so what it started is
// never taken for a tool's, and Windows' job objects hold exactly what a run
// started.
void keep_apart(char** argv, char** envp);

}  // namespace platform::inherited_children
