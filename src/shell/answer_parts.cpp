#include "answer_parts.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "protocol.h"

namespace frostpad::shell {
namespace {

// One answer on its way in parts. The parts are written by a job on a worker thread (or all at
// once, for an answer split after it was whole) and handed out on the main thread, one for each
// request: the first for the command itself, the next ones for answer.rest.
struct Stream {
    uint64_t id = 0;

    std::mutex mutex;
    std::deque<std::string> parts;  // whole JSON arrays, in order, not yet handed out
    bool ended = false;             // no part will follow those in `parts`
    std::optional<std::string> failure;

    // Set on the main thread when no page will ask for the rest; read by the job.
    std::atomic<bool> abandoned{false};

    // Main thread only: the request waiting for the next part.
    std::optional<Reply> waiting;
};

// The answers whose parts have not all been handed out, oldest first. Only the newest few are
// kept: a page that reloaded in between never asks for the rest.
constexpr size_t kStreamsKept = 4;

std::vector<std::shared_ptr<Stream>>& streams() {
    static std::vector<std::shared_ptr<Stream>> kept;
    return kept;
}

void forget(const std::shared_ptr<Stream>& stream) {
    auto& kept = streams();
    kept.erase(std::remove(kept.begin(), kept.end(), stream), kept.end());
}

// Hands the next part to the request waiting for it, if both are there.
void serve(const std::shared_ptr<Stream>& stream) {
    if (!stream->waiting) return;
    std::unique_lock lock(stream->mutex);
    if (stream->failure) {
        std::string message = *stream->failure;
        lock.unlock();
        Reply reply = std::move(*stream->waiting);
        stream->waiting.reset();
        forget(stream);
        reply(make_error(std::move(message)));
        return;
    }
    std::string part;
    if (!stream->parts.empty()) {
        part = std::move(stream->parts.front());
        stream->parts.pop_front();
    } else if (stream->ended) {
        // The part before was handed out while the job still ran, with more to come.
        part = "[]";
    } else {
        return;
    }
    const bool last = stream->ended && stream->parts.empty();
    lock.unlock();
    Reply reply = std::move(*stream->waiting);
    stream->waiting.reset();
    if (last) {
        forget(stream);
    } else {
        // The envelope closes the value with '}', which then closes {"ok":[…],"more":<id>}.
        part += ",\"more\":";
        part += std::to_string(stream->id);
    }
    reply(CommandAnswer(std::move(part)));
}

std::shared_ptr<Stream> start_stream(const Reply& reply) {
    static uint64_t next_id = 0;
    auto stream = std::make_shared<Stream>();
    stream->id = ++next_id;
    stream->waiting = reply;
    auto& kept = streams();
    if (kept.size() >= kStreamsKept) {
        std::shared_ptr<Stream> oldest = kept.front();
        kept.erase(kept.begin());
        oldest->abandoned = true;
        if (oldest->waiting) {
            Reply dropped = std::move(*oldest->waiting);
            oldest->waiting.reset();
            dropped(make_error("answer.rest: the answer was dropped for newer ones"));
        }
    }
    kept.push_back(stream);
    return stream;
}

// The job's side: elements go into a buffer that is cut off into a part once the first part's
// count, and after that kAnswerPartBytes, is reached.
class PartsWriter final : public ArrayParts {
public:
    PartsWriter(Shell& shell, std::shared_ptr<Stream> stream, size_t first_part)
        : shell_(shell), stream_(std::move(stream)), first_part_(first_part) {
        buffer_.push_back('[');
    }

    std::string& next_element() override {
        if (elements_ > 0) buffer_.push_back(',');
        return buffer_;
    }

    void element_done() override {
        ++elements_;
        if (first_cut_ ? buffer_.size() >= kAnswerPartBytes : elements_ == first_part_) cut();
    }

    bool abandoned() const override { return stream_->abandoned.load(std::memory_order_relaxed); }

    // The job has ended: what is left becomes the last part, or the failure the answer.
    void end(std::optional<std::string> failure) {
        {
            std::lock_guard lock(stream_->mutex);
            if (failure) {
                stream_->failure = std::move(failure);
            } else if (elements_ > 0 || !first_cut_) {
                buffer_.push_back(']');
                stream_->parts.push_back(std::move(buffer_));
            }
            stream_->ended = true;
        }
        notify();
    }

    void fail_for_lack_of_memory() {
        {
            std::lock_guard lock(stream_->mutex);
            stream_->failure.emplace("out of memory");  // short enough to need no allocation
            stream_->ended = true;
        }
        notify();
    }

private:
    void cut() {
        buffer_.push_back(']');
        {
            std::lock_guard lock(stream_->mutex);
            stream_->parts.push_back(std::move(buffer_));
        }
        first_cut_ = true;
        elements_ = 0;
        buffer_ = std::string();
        buffer_.reserve(kAnswerPartBytes + (kAnswerPartBytes >> 3));
        buffer_.push_back('[');
        notify();
    }

    void notify() {
        shell_.run_on_main([stream = stream_] { serve(stream); });
    }

    Shell& shell_;
    std::shared_ptr<Stream> stream_;
    const size_t first_part_;
    std::string buffer_;
    size_t elements_ = 0;  // in buffer_
    bool first_cut_ = false;
};

// The jobs still running, so that the end of the program can wait for them.
struct Workers {
    std::mutex mutex;
    std::condition_variable none_left;
    size_t running = 0;
};

Workers& workers() {
    static Workers all;
    return all;
}

void run_job(Shell& shell, const PartsJob& job, const std::shared_ptr<Stream>& stream,
             size_t first_part) {
    PartsWriter writer(shell, stream, first_part);
    try {
        std::optional<std::string> failure;
        try {
            Status done = job(writer);
            if (!done) failure = done.error();
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "unknown failure while writing the answer";
        }
        writer.end(std::move(failure));
    } catch (...) {
        writer.fail_for_lack_of_memory();
    }
}

}  // namespace

void reply_in_parts(CommandAnswer answer, size_t first_part, const Reply& reply) {
    auto first_elements =
        answer.ok() ? take_first_json_elements(answer.value(), first_part) : std::nullopt;
    if (!first_elements) return reply(answer);
    auto stream = start_stream(reply);
    {
        std::lock_guard lock(stream->mutex);
        stream->parts.push_back(std::move(*first_elements));
        stream->parts.push_back(std::move(answer.value()));
        stream->ended = true;
    }
    serve(stream);
}

void reply_in_parts_from(Shell& shell, PartsJob job, size_t first_part, const Reply& reply) {
    auto stream = start_stream(reply);
    Workers& all = workers();
    {
        std::lock_guard lock(all.mutex);
        ++all.running;
    }
    const auto worker_ended = [&all] {
        std::lock_guard lock(all.mutex);
        --all.running;
        all.none_left.notify_all();
    };
    try {
        std::thread([&shell, job = std::move(job), stream, first_part, worker_ended] {
            run_job(shell, job, stream, first_part);
            worker_ended();
        }).detach();
    } catch (const std::exception& e) {
        worker_ended();
        {
            std::lock_guard lock(stream->mutex);
            stream->failure = std::string("cannot start writing the answer: ") + e.what();
        }
        serve(stream);
    }
}

void reply_rest(std::string_view args_json, const Reply& reply) {
    auto args = nlohmann::json::parse(args_json, nullptr, false);
    auto id = args.is_object() ? args.find("id") : args.end();
    if (id == args.end() || !id->is_number_unsigned()) {
        return reply(make_error("answer.rest needs the id of a first part"));
    }
    auto& kept = streams();
    auto it = std::find_if(kept.begin(), kept.end(), [&](const std::shared_ptr<Stream>& stream) {
        return stream->id == id->get<uint64_t>();
    });
    if (it == kept.end()) return reply(make_error("answer.rest: no such part"));
    std::shared_ptr<Stream> stream = *it;
    if (stream->waiting) return reply(make_error("answer.rest: that part is asked for already"));
    stream->waiting = reply;
    serve(stream);
}

void finish_answer_workers() {
    for (const auto& stream : streams()) stream->abandoned = true;
    Workers& all = workers();
    std::unique_lock lock(all.mutex);
    all.none_left.wait(lock, [&all] { return all.running == 0; });
}

}  // namespace frostpad::shell
