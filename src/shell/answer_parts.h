// Array answers that reach a page in parts (ShellRequest::first_part): the first part as soon
// as it is written, then the rest part by part through answer.rest, so that a page paints its
// first screenful early and takes in a long list in small bites instead of one long stall.
#pragma once

#include <cstddef>
#include <string_view>

#include "operations.h"
#include "shell.h"

namespace frostpad::shell {

// A part after the first is cut off once it holds this many bytes (an element is never split).
inline constexpr size_t kAnswerPartBytes = size_t{4} << 20;

// A whole answer, split: {"ok":[first part],"more":<id>} when it is an array longer than
// `first_part`, else the answer as it is.
void reply_in_parts(CommandAnswer answer, size_t first_part, const Reply& reply);

// Runs `job` on a worker thread and answers with its first part once `first_part` elements are
// written (or with all of it, or with its failure, when it ends before that).
void reply_in_parts_from(Shell& shell, PartsJob job, size_t first_part, const Reply& reply);

// answer.rest {"id":<id>}: the next part, {"ok":[…],"more":<id>} while more follow. It waits for
// a part the job has not written yet.
void reply_rest(std::string_view args_json, const Reply& reply);

// Tells every job still writing that nobody waits any more and waits until each has ended.
// Called before what the jobs use (the database) goes away.
void finish_answer_workers();

}  // namespace frostpad::shell
