/*
 * Builds scripts of table actions for simulated programs and steps one Actor through a script.
 * next() turns the current step into a Call (open, lock, size, read, write, unlock or close), with
 * offsets taken from the TableShape. took() feeds that call's Result back and then advances,
 * counts a failed attempt or gives up. The two must alternate, because took() reads the same step
 * that next() used and relies on the phase, counted_ and record_ that earlier results left behind.
 * Once an actor gives up, its only remaining call is a close, and after that it is through.
 */
#include "actors.hpp"

#include "binding.hpp"

namespace jq::sim {

// Lock attempts bound how many refused record locks the editor takes before it gives up and
// closes.
Script editor(int record, const std::string& field, const std::string& value, int attempts) {
  return {"editor",
          {{Act::open_shared},
           {Act::lock_record, record, {}, {}, attempts},
           {Act::read_record, record},
           {Act::change_field, record, field, value},
           {Act::unlock_record, record},
           {Act::close}}};
}

Script two_edits(int first, const std::string& first_kopie, int second, const std::string& second_kopie) {
  Script script = editor(first, "KOPIE", first_kopie);
  script.name = "editor";
  const std::vector<Step> more = {{Act::lock_record, second, {}, {}, 2},
                                  {Act::read_record, second},
                                  {Act::change_field, second, "KOPIE", second_kopie},
                                  {Act::unlock_record, second}};
  // The second edit goes in before the final close, so both records change within one open; its
  // lock allows 2 attempts.
  script.steps.insert(script.steps.end() - 1, more.begin(), more.end());
  return script;
}

// Under the append lock, the size gives the new record's number, a blank record carrying the KOPIE
// value is written, and that number is then written into the header count.
Script appender(const std::string& kopie) {
  return {"appender",
          {{Act::open_shared},
           {Act::lock_append},
           {Act::count_records},
           {Act::lock_record},
           {Act::append_record, 0, "KOPIE", kopie},
           {Act::write_count},
           {Act::unlock_append},
           {Act::unlock_record},
           {Act::close}}};
}

// After the header, read_counted reads the record whose number the header holds; a count of 0
// skips that read.
Script reader() { return {"reader", {{Act::open_shared}, {Act::read_header}, {Act::read_counted}, {Act::close}}}; }

Script exclusive_user(int record, const std::string& kopie, int attempts) {
  return {"exclusive",
          {{Act::open_exclusive, 0, {}, {}, attempts},
           {Act::read_record, record},
           {Act::change_field, record, "KOPIE", kopie},
           {Act::close}}};
}

// Changes a record without any record lock, between a shared open and a close.
Script writer_without_lock(int record, const std::string& kopie) {
  return {"no-lock",
          {{Act::open_shared}, {Act::read_record, record}, {Act::change_field, record, "KOPIE", kopie}, {Act::close}}};
}

// As a const member it has no side effects, so the same call comes back until took() reports a
// result.
std::optional<Call> Actor::next() const {
  if (through_) return std::nullopt;
  if (giving_up_) return Call(CallKind::close, open_);
  const Step& s = step();
  const std::uint64_t record = record_of(s);
  Call c;
  c.open = open_;
  switch (s.act) {
    case Act::open_shared:
    case Act::open_exclusive:
      c.exclusive = s.act == Act::open_exclusive;
      // Opening goes through phases: 0 opens the file, 1 locks the share byte (exclusive when
      // opening exclusively), and 2 closes again after that lock was refused.
      if (phase_ == 0) return Call(CallKind::open, 0, 0, 0, c.exclusive);
      if (phase_ == 2) return Call(CallKind::close, open_);
      return Call(CallKind::lock, open_, kShareByte, 1, c.exclusive);
    case Act::lock_record: return Call(CallKind::lock, open_, TableShape::kLockBase + record, 1, true);
    case Act::lock_append: return Call(CallKind::lock, open_, TableShape::kLockBase, 1, true, true);
    case Act::count_records: return Call(CallKind::size, open_);
    case Act::read_record: return Call(CallKind::read, open_, shape_.record_offset(record), shape_.record_length);
    case Act::read_header: return Call(CallKind::read, open_, 0, 32);
    case Act::read_counted: return Call(CallKind::read, open_, shape_.record_offset(counted_), shape_.record_length);
    case Act::change_field:
    case Act::append_record: {
      c.kind = CallKind::write;
      c.offset = shape_.record_offset(record);
      c.length = shape_.record_length;
      // A changed field starts from the bytes the last read left in record_, while an append
      // starts from blanks; resize then pads or cuts the record to its length before the value is
      // placed at the field's offset.
      c.bytes = s.act == Act::change_field ? record_ : std::string(shape_.record_length, ' ');
      c.bytes.resize(shape_.record_length, ' ');
      const FieldPlace& f = shape_.field(s.field);
      c.bytes.replace(f.offset, f.length, s.value);
      return c;
    }
    case Act::write_count: {
      c.kind = CallKind::write;
      c.offset = 4;
      c.length = 4;
      // Little-endian: a new_record_ of 258 gives the bytes 2, 1, 0, 0.
      for (int i = 0; i < 4; ++i) c.bytes += static_cast<char>((new_record_ >> (8 * i)) & 0xFF);
      return c;
    }
    case Act::unlock_record: return Call(CallKind::unlock, open_, TableShape::kLockBase + record, 1);
    case Act::unlock_append: return Call(CallKind::unlock, open_, TableShape::kLockBase, 1);
    case Act::close: return Call(CallKind::close, open_);
  }
  return std::nullopt;
}

void Actor::took(const Result& result) {
  // After giving up, the result of the final close ends the actor whatever its outcome.
  if (giving_up_) {
    through_ = true;
    return;
  }
  const Step& s = step();
  const bool ok = result.outcome == Outcome::ok;
  switch (s.act) {
    case Act::open_shared:
    case Act::open_exclusive:
      if (phase_ == 0) {
        if (!ok) return attempt_failed();
        open_ = result.open;
        phase_ = 1;
      } else if (phase_ == 1) {
        if (ok) return advance();
        phase_ = 2;  // the byte is held: another program's open refuses this one
      } else {
        // The close after a refused share lock sends the step back to phase 0, so the next call
        // opens again, and it counts one failed attempt.
        open_ = 0;
        phase_ = 0;
        attempt_failed();
      }
      return;
    case Act::lock_record:
      if (ok) return advance();
      // The step stays put on failure, so next() asks for the same lock again until s.attempts
      // failures turn it into giving up and a close.
      if (++failed_attempts_ >= s.attempts) giving_up_ = true;
      return;
    // The size converted to a record count, plus one, is the number of the record to append.
    case Act::count_records: new_record_ = shape_.records_in(result.value) + 1; return advance();
    case Act::read_record:
    case Act::read_counted: record_ = result.bytes; return advance();
    case Act::read_header:
      // Bytes 4 to 7 are read as a little-endian count, starting from the highest: 5, 0, 0, 0
      // gives 5. A header shorter than 8 bytes gives 0.
      for (int i = 3; i >= 0; --i) {
        counted_ = counted_ << 8 | static_cast<unsigned char>(result.bytes.size() > 7 ? result.bytes[4 + i] : 0);
      }
      advance();
      // With a count of 0 there is no record to read, so the read_counted step that follows is
      // skipped.
      if (counted_ == 0 && !through_ && step().act == Act::read_counted) advance();
      return;
    case Act::close: open_ = 0; return advance();
    default: return advance();
  }
}

// When a failed open has used up the step's attempts, the actor stops with no close call, since no
// file is open at that point.
void Actor::attempt_failed() {
  if (++failed_attempts_ >= step().attempts) through_ = true;
}

// Phase and failure count start afresh for each step, so attempts are counted per step.
void Actor::advance() {
  ++step_;
  phase_ = 0;
  failed_attempts_ = 0;
  if (step_ >= script_.steps.size()) through_ = true;
}

}  // namespace jq::sim
