#include "tools/score/score.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <sstream>

#include "platform/opl_registers.h"
#include "views/song_notation.h"

namespace score {

// The order is the index into Song::header and must match field_max; waveform has to stay last,
// since warnings() and instrument_field() find it by position.
const char* const field_names[header_fields] = {"attack", "decay", "sustain", "release", "waveform"};
const int field_max[header_fields] = {15, 15, 15, 15, 3};

namespace {

// Added only to faults that force lets through, so a syntax error never suggests it.
const char* const force_hint = "; --force writes it as it is";

// A hold takes any block from 0 to 7, and so does a note below it. Block 8 is accepted with note 0
// alone: 8/0 is the key-off, while 8/3 and 8/12 are misfits.
bool cell_fits(uint8_t block, uint8_t note) {
    if (note == hold_note) return block <= block_max;
    return note < hold_note && (block <= block_max || (block == off_block && note == 0));
}

// Empty when the cell fits, or why not.
std::string cell_misfit(uint8_t block, uint8_t note) {
    // With the note ruled out by the next test, the only cause left is the block, so the last line
    // needs no test of its own.
    if (cell_fits(block, note)) return "";
    if (note > hold_note) return "note " + std::to_string(note) + " is none of 0-11 and 12 (hold)";
    return "block " + std::to_string(block) + " does not fit its 3 bits (0-7; 8/0 is off)";
}

// Knows just the two limits that occur in field_max; a field of another width needs a case here.
std::string bits_of(int max) { return max == 3 ? "2 bits (0-3)" : "4 bits (0-15)"; }

}  // namespace

// Each header byte counts once and each cell at most once, even when both its block and its note
// are out of range.
int values_out_of_field(const Song& song) {
    int count = 0;
    for (int f = 0; f < header_fields; ++f)
        for (uint8_t b : song.header[f]) count += b > field_max[f];
    for (int s = 0; s < song_step_count; ++s)
        for (int k = 0; k < song_channels; ++k) count += !cell_fits(song.block[s][k], song.note[s][k]);
    return count;
}

// Channel warnings come first, in channel order and numbered from 1, then at most one for the
// whole song under channel 0. warning_messages() relies on that 0 to tell them apart.
std::vector<Warning> warnings(const Song& song) {
    std::vector<Warning> found;
    constexpr int waveform_field = 4;
    // The chip plays the sine until register 0x01 enables the selects, and the demo never writes
    // that register.
    for (int k = 0; k < song_channels; ++k)
        if (const uint8_t waveform = song.header[waveform_field][k]; waveform != 0) {
            char reg[8];
            std::snprintf(reg, sizeof reg, "0x%02X", opl::reg_test);
            // Turns the register mask into a bit number for the text: a mask of 0x20 would read as
            // bit 5.
            const int bit = std::countr_zero(opl::waveform_select_enable);
            found.push_back({k + 1, "channel " + std::to_string(k + 1) + " sets waveform " + std::to_string(waveform) +
                                        ", which the demo never lets the chip play: it never sets the "
                                        "waveform-select enable bit (register " +
                                        reg + " bit " + std::to_string(bit) +
                                        "), so the channel sounds the sine, waveform 0"});
        }
    int unplayable = 0;
    for (const auto& step : song.note)
        for (uint8_t n : step) unplayable += n > hold_note;
    if (unplayable > 0)
        found.push_back({0, std::to_string(unplayable) + " note bytes above 12; the demo plays them as holds"});
    return found;
}

std::vector<Message> warning_messages(const std::string& name, const Song& song, const Places* places) {
    std::vector<Message> told;
    for (const Warning& w : warnings(song)) {
        // A warning about the whole song gives k = -1, so k >= 0 has to be tested before the
        // arrays are indexed. A line of 0 means no waveform was read for the channel, and the
        // message then falls back to naming the file.
        const int k = w.channel - 1;
        if (places && k >= 0 && places->waveform_line[k] > 0)
            told.push_back({places->waveform_line[k], places->waveform_column[k], "warning: " + w.message});
        else
            told.push_back({0, 0, name + ": warning: " + w.message});
    }
    return told;
}

// Returns false only for a wrong size without force, filling `error`. With force a short or long
// file adds one note to `told`; the exact size adds nothing.
bool check_song_size(const std::string& name, std::size_t bytes, bool force, const char* verb, const char* rest,
                     std::vector<Message>& told, Message& error) {
    const std::string size = std::to_string(bytes), full = std::to_string(song_file_bytes);
    if (bytes != static_cast<std::size_t>(song_file_bytes) && !force) {
        error = {0, 0,
                 name + " holds " + size + " bytes, not the " + full + " of a song file; --force " + verb +
                     " it as the demo reads it"};
        return false;
    }
    if (bytes < static_cast<std::size_t>(song_file_bytes))
        told.push_back({0, 0,
                        name + " holds only " + size + " bytes of " + full + "; " + rest +
                            " as the demo plays it (instrument bytes 0, holds)"});
    else if (bytes > static_cast<std::size_t>(song_file_bytes))
        told.push_back(
            {0, 0, name + " holds " + size + " bytes; the demo reads only the first " + full + ", and so does this"});
    return true;
}

// The order of attempts decides what a file is. A score that compiles wins; otherwise text of any
// size but 3619 bytes is taken for a faulty score and gets the parse error. What remains has a
// song's size or holds a 0 byte and is read as raw bytes, so a faulty score of exactly 3619 bytes
// is read as a song.
bool read_song_or_score(const std::string& name, const std::string& content, bool force, std::vector<uint8_t>& bytes,
                        std::vector<Message>& told, Message& error) {
    Song song;
    ParseError parse{};
    Places places;
    if (compile(content, song, parse, force, &places)) {
        told = warning_messages(name, song, &places);
        bytes = song.bytes();
        return true;
    }
    const bool text = content.find('\0') == std::string::npos;
    if (text && content.size() != static_cast<std::size_t>(song_file_bytes)) {
        error = {parse.line, parse.column, parse.message};
        return false;
    }
    if (!check_song_size(name, content.size(), force, "renders", "the rest plays", told, error)) return false;
    // Cuts off what lies past 3619 bytes but does not pad a short file; from_bytes() supplies the
    // missing values in `song` alone.
    bytes.assign(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                        content.size(), static_cast<std::size_t>(song_file_bytes))));
    // Overwrites every field, so nothing stays behind from the compile() attempt that failed
    // halfway.
    song.from_bytes(bytes);
    // Appended rather than assigned, because check_song_size() may have left a note about the size
    // in `told`.
    const std::vector<Message> warned = warning_messages(name, song, nullptr);
    told.insert(told.end(), warned.begin(), warned.end());
    return true;
}

// The layout is 35 header bytes, field by field across the channels, then block and note pairs,
// channel by channel within each step. A cell starts at 35 + 2 * (7 * step + k): step 1 of the
// first channel is at byte 49. from_bytes() must walk in the same order.
std::vector<uint8_t> Song::bytes() const {
    std::vector<uint8_t> out;
    out.reserve(song_file_bytes);
    for (const auto& field : header) out.insert(out.end(), field, field + song_channels);
    for (int s = 0; s < song_step_count; ++s)
        for (int k = 0; k < song_channels; ++k) {
            out.push_back(block[s][k]);
            out.push_back(note[s][k]);
        }
    return out;
}

void Song::from_bytes(const std::vector<uint8_t>& in) {
    std::size_t at = 0;
    // Past the end each call gives the fallback for its place. A file of 36 bytes therefore has
    // the first cell's block from the file and a hold as its note; bytes beyond the last cell are
    // never looked at.
    auto next = [&](uint8_t fallback) { return at < in.size() ? in[at++] : (++at, fallback); };
    for (auto& field : header)
        for (uint8_t& b : field) b = next(0);
    for (int s = 0; s < song_step_count; ++s)
        for (int k = 0; k < song_channels; ++k) {
            block[s][k] = next(0);
            note[s][k] = next(hold_note);
        }
}

// Writes text that compile() reads back: headings start with '#', blank lines are skipped, and the
// step numbers are the ones step_line() checks. A song with misfits needs force on the way back,
// which the extra comment at the top announces.
std::string decompile(const Song& song) {
    std::ostringstream out;
    out << "# brindlex song score (songtool). A word starting with '#' begins a comment.\n"
           "# One instrument line per channel 1-7; values are bytes (0-15 and waveform 0-3 in a well-formed song).\n";
    if (const int misfits = values_out_of_field(song); misfits > 0)
        out << "# " << misfits << " values here do not fit their fields: songtool compile --force keeps them.\n";
    for (int k = 0; k < song_channels; ++k) {
        out << "channel " << k + 1;
        for (int f = 0; f < header_fields; ++f) {
            const std::string value = std::to_string(song.header[f][k]);
            // Pads to three characters so the columns line up; a byte has at most three digits, so
            // the count cannot go below zero.
            out << "  " << field_names[f] << ' ' << std::string(3 - value.size(), ' ') << value;
        }
        out << '\n';
    }
    out << "\n# 256 steps of 219.7 ms, a cell per channel 1-7: a note (C#4 is block 4 note 0, C-5 its note 11),\n"
           "# ... to hold, off (block 8 note 0) to release, or block/note as two bytes.\n"
           "steps\n";
    for (int s = 0; s < song_step_count; ++s) {
        if (s == 0) out << "# first half\n";
        // Step 128 is also a multiple of 16, so this test comes first; its heading brings its own
        // blank line.
        if (s == song_step_count / 2)
            out << "\n# second half\n";
        else if (s % 16 == 0 && s > 0)
            out << '\n';
        char number[8];
        std::snprintf(number, sizeof number, "%03d", s);
        out << number << step_cells(song.block[s], song.note[s], song_channels) << '\n';
    }
    return out.str();
}

namespace {

// --- the score reader -------------------------------------------------------------------------

struct Token {
    std::string text;
    // Counted in bytes, with a tab as one column.
    int column;  // 1-based
};

// Words are separated by blanks, tabs and carriage returns, so lines ending in CR LF read like any
// others. "C#4 #x" gives the single token C#4.
std::vector<Token> split(const std::string& line) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == '#') break;
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        const std::size_t start = i;
        // Inside a word '#' is a sharp; only a word that starts with it begins a comment.
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        tokens.push_back({line.substr(start, i - start), static_cast<int>(start) + 1});
    }
    return tokens;
}

// Digits only, one to three of them, so the sum cannot overflow. Leading zeros pass, as in 007,
// but 0015 is too long. `value` may have been changed even when the result is false.
bool parse_number(const std::string& text, int max, int& value) {
    if (text.empty() || text.size() > 3) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = 10 * value + (c - '0');
    }
    return value <= max;
}

// False with a message for anything that is not a cell.
bool parse_cell(const std::string& text, uint8_t& block, uint8_t& note, std::string& message) {
    if (text == "...") {
        block = 0;
        note = hold_note;
        return true;
    }
    if (text == "off") {
        block = 8;
        note = 0;
        return true;
    }
    // Takes any two bytes, so 8/0 means the same as off and 8/5 parses as well; whether the pair
    // fits is left to cell_misfit(), where force has its say.
    if (const std::size_t slash = text.find('/'); slash != std::string::npos) {
        int b = 0, n = 0;
        if (!parse_number(text.substr(0, slash), 255, b) || !parse_number(text.substr(slash + 1), 255, n)) {
            message = "\"" + text + "\": block/note wants two numbers 0-255";
            return false;
        }
        block = static_cast<uint8_t>(b);
        note = static_cast<uint8_t>(n);
        return true;
    }
    static constexpr int letter_semitones[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (text.empty() || text[0] < 'A' || text[0] > 'G') {
        message = "\"" + text + "\" is not a note (C#4, D-4, Eb4...), ..., off or block/note";
        return false;
    }
    int semitone = letter_semitones[text[0] - 'A'];
    std::size_t at = 1;
    if (at < text.size() && (text[at] == '#' || text[at] == 'b' || text[at] == '-')) {
        // An accidental may cross the octave, as the sum below evens it out: Cb4 gives 47, the
        // same as B-3, and B#4 gives 60, the same as C-5.
        semitone += text[at] == '#' ? 1 : text[at] == 'b' ? -1 : 0;
        ++at;
    }
    int octave = 0;
    if (at >= text.size() || !parse_number(text.substr(at), 9, octave)) {
        message = "\"" + text + "\": a note needs an octave digit after its name";
        return false;
    }
    const int pitch = 12 * octave + semitone;  // semitones above C0
    if (pitch < 1 || pitch > 96) {
        message = "\"" + text + "\" is out of range: notes run from C#0 to C-8";
        return false;
    }
    // A block runs from C# up to the next C, hence the shift by one. C#4 is 49 and gives block 4
    // note 0; C-5 is 60 and gives block 4 note 11. The range check above keeps the block within
    // 0-7 and the subtraction from going negative.
    block = static_cast<uint8_t>((pitch - 1) / 12);
    note = static_cast<uint8_t>((pitch - 1) % 12);
    return true;
}

// The score read a line at a time: one instrument line per channel, then "steps" and the steps.
// Each reader is false with error filled for the first fault.
class Reader {
public:
    // Keeps references to the song and the error, which must outlive the reader; `read_at` may be
    // null when no places are wanted.
    Reader(Song& into, ParseError& fault, bool forced, Places* read_at)
        : song(into), error(fault), force(forced), places(read_at) {}
    bool line(const std::string& text);
    bool end();

private:
    // Returns false so that a reader can record the fault and leave in one statement.
    bool fail(int column, std::string message) {
        error = {line_number, column, std::move(message)};
        return false;
    }
    bool steps_begin(const std::vector<Token>& tokens);
    bool channel_line(const std::vector<Token>& tokens, int line_end);
    bool instrument_field(const std::vector<Token>& tokens, std::size_t t, int k, int line_end, bool* field_seen);
    bool step_line(const std::vector<Token>& tokens, int line_end);

    Song& song;
    ParseError& error;
    const bool force;
    Places* const places;
    // Channel lines may come in any order; this catches one given twice, and steps_begin() one
    // left out.
    bool channel_seen[song_channels] = {};
    bool in_steps = false;
    // Steps read so far, which is also the index of the next one.
    int steps = 0;
    int line_number = 0;
};

bool Reader::line(const std::string& text) {
    // Counted before anything can fail, and for blank and comment lines too, so reported lines
    // match the file.
    ++line_number;
    const std::vector<Token> tokens = split(text);
    if (tokens.empty()) return true;
    // The column just past the text, used for faults where something is missing rather than wrong.
    const int line_end = static_cast<int>(text.size()) + 1;
    if (in_steps) return step_line(tokens, line_end);
    if (tokens[0].text == "steps") return steps_begin(tokens);
    return channel_line(tokens, line_end);
}

bool Reader::steps_begin(const std::vector<Token>& tokens) {
    if (tokens.size() > 1) return fail(tokens[1].column, "nothing may follow \"steps\"");
    for (int k = 0; k < song_channels; ++k)
        if (!channel_seen[k])
            return fail(tokens[0].column, "channel " + std::to_string(k + 1) + " has no instrument line");
    // There is no way back: from here every line with a word in it is read as a step, and a late
    // channel line is a fault.
    in_steps = true;
    return true;
}

bool Reader::channel_line(const std::vector<Token>& tokens, int line_end) {
    if (tokens[0].text != "channel")
        return fail(tokens[0].column, "expected \"channel N ...\" or \"steps\", found \"" + tokens[0].text + "\"");
    int channel = 0;
    if (tokens.size() < 2) return fail(line_end, "a channel number 1-7 should follow \"channel\"");
    if (!parse_number(tokens[1].text, 7, channel) || channel < 1)
        return fail(tokens[1].column, "channel numbers are 1-7, found \"" + tokens[1].text + "\"");
    const int k = channel - 1;
    if (channel_seen[k]) return fail(tokens[1].column, "channel " + tokens[1].text + " is given twice");
    channel_seen[k] = true;
    bool field_seen[header_fields] = {};
    // Name and value pairs follow the channel number, in any order. With an odd word at the end, t
    // + 1 runs past the tokens, which instrument_field() checks before it looks for the value.
    for (std::size_t t = 2; t < tokens.size(); t += 2)
        if (!instrument_field(tokens, t, k, line_end, field_seen)) return false;
    for (int f = 0; f < header_fields; ++f)
        if (!field_seen[f]) return fail(line_end, std::string("channel line lacks ") + field_names[f]);
    return true;
}

// The field named by tokens[t] and its value after it, for channel k.
bool Reader::instrument_field(const std::vector<Token>& tokens, std::size_t t, int k, int line_end, bool* field_seen) {
    int f = 0;
    while (f < header_fields && tokens[t].text != field_names[f]) ++f;
    if (f == header_fields)
        return fail(tokens[t].column,
                    "unknown instrument field \"" + tokens[t].text + "\" (attack, decay, sustain, release, waveform)");
    if (field_seen[f]) return fail(tokens[t].column, tokens[t].text + " is given twice");
    if (t + 1 >= tokens.size()) return fail(line_end, tokens[t].text + " needs a value 0-255");
    int value = 0;
    if (!parse_number(tokens[t + 1].text, 255, value))
        return fail(tokens[t + 1].column,
                    tokens[t].text + " takes a value 0-255, found \"" + tokens[t + 1].text + "\"");
    // Force lifts only the field's width: attack 16 passes with it, but attack 300 has already
    // failed as no byte.
    if (value > field_max[f] && !force)
        return fail(tokens[t + 1].column, tokens[t].text + " " + tokens[t + 1].text + " does not fit its " +
                                              bits_of(field_max[f]) + force_hint);
    field_seen[f] = true;
    song.header[f][k] = static_cast<uint8_t>(value);
    if (places && f == header_fields - 1) {
        places->waveform_line[k] = line_number;
        places->waveform_column[k] = tokens[t + 1].column;
    }
    return true;
}

bool Reader::step_line(const std::vector<Token>& tokens, int line_end) {
    std::size_t first = 0;
    // No cell consists of digits alone, so a first word that does can only be the optional step
    // number. It must equal the count so far, which reveals a lost or doubled line where it
    // happens.
    if (tokens[0].text.find_first_not_of("0123456789") == std::string::npos) {
        int number = 0;
        if (!parse_number(tokens[0].text, 999, number) || number != steps)
            return fail(tokens[0].column, "this is step " + std::to_string(steps) + ", not " + tokens[0].text);
        first = 1;
    }
    // Has to come before the cells are parsed, as they are written straight into the song at index
    // `steps`.
    if (steps == song_step_count) return fail(tokens[0].column, "a song has 256 steps; this is one more");
    const std::size_t cells = tokens.size() - first;
    // Too many cells are reported at the first extra one, too few at the end of the line.
    if (cells != song_channels)
        return fail(cells > song_channels ? tokens[first + song_channels].column : line_end,
                    "a step has 7 cells, one per channel; found " + std::to_string(cells));
    for (int k = 0; k < song_channels; ++k) {
        std::string message;
        const Token& token = tokens[first + static_cast<std::size_t>(k)];
        if (!parse_cell(token.text, song.block[steps][k], song.note[steps][k], message))
            return fail(token.column, message);
        // Only the block/note form can fail here, since note names, holds and off always give
        // values that fit. The song already holds the cell by now, one reason it is not to be used
        // after a fault.
        if (const std::string misfit = cell_misfit(song.block[steps][k], song.note[steps][k]);
            !force && !misfit.empty())
            return fail(token.column, "\"" + token.text + "\": " + misfit + force_hint);
    }
    ++steps;
    return true;
}

// A fault found at the end is placed on the line after the last.
bool Reader::end() {
    ++line_number;
    if (!in_steps) return fail(1, "the score ends before \"steps\"");
    if (steps != song_step_count)
        return fail(1, "the score ends after " + std::to_string(steps) + " steps; a song has 256");
    return true;
}

}  // namespace

// The song is not cleared first. Success means all 7 channels with all their fields and all 256
// steps were read, so every value has been replaced; after a fault it mixes new values with old
// ones.
bool compile(const std::string& text, Song& song, ParseError& error, bool force, Places* places) {
    Reader reader(song, error, force, places);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!reader.line(line)) return false;
    return reader.end();
}

}  // namespace score
