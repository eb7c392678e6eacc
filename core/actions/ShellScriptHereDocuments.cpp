/*
 * Reads the body of a here-document from pos_ to its end word and attaches it to the redirection
 * that opened it. Lines are copied as they stand when the end word is not plain, escaped when it
 * was quoted, and scanned for expansions otherwise. What the body expands is gathered in one
 * Sources and handed to the owning command after the last line.
 */
#include "core/actions/ShellScriptReader.h"

namespace glimmet::ShellScriptReading {

using ShellScriptTemplate::placeholder;
using ShellScriptTemplate::Refusal;

void ShellScriptReader::hereDocumentBody(const PendingHereDocument& document, bool inBackquotes) {
    Sources body;
    CommandState scratch;
    const std::size_t start = pos_;
    std::size_t end = src_.size();
    while (pos_ < src_.size() && !problem_) {
        const std::string_view line = currentLine();
        if (endsHereDocument(line, document.end)) {
            end = pos_;
            // The extra character is the line break; copy() stops at the end of the source when
            // the last line has none.
            copy(line.size() + 1);
            break;
        }
        if (!document.end.plain) {
            // This reading might not end it where the shell does.
            if (line.find(placeholder) != std::string_view::npos) {
                unreadable_ = true;
            }
            copy(line.size() + 1);
            continue;
        }
        if (document.end.quoted) {
            if (quotedHereDocumentLine(line)) {
                body.text = true;
            }
        } else {
            unquotedHereDocumentLine(inBackquotes, body, scratch);
        }
    }
    if (document.command) {
        // Looked up by index only now: reading a substitution in the body can add commands, which
        // could leave an earlier reference dangling.
        Command& owner = reading_.commands[*document.command];
        body.substitutions.insert(body.substitutions.end(), scratch.substitutions.begin(),
                                  scratch.substitutions.end());
        for (const std::size_t id : scratch.substitutions) {
            reading_.substitutions[id].enclosingCommand = *document.command;
        }
        owner.redirections[document.redirection].body.add(body);
        owner.redirections[document.redirection].bodyText = std::string(src_.substr(start, end - start));
    }
}

void ShellScriptReader::unquotedHereDocumentLine(bool inBackquotes, Sources& body, CommandState& scratch) {
    while (pos_ < src_.size() && !problem_) {
        const char c = src_[pos_];
        if (at(placeholder)) {
            putReference(reference, body);
        } else if (c == '\\') {
            if (placeholderAfter(1)) {
                refuse(Refusal::afterBackslash);
                return;
            }
            // A backslash before a line break takes both, so the next line is read as part of this
            // one and is not tested as the end word.
            copy(2);
        } else if (c == '`' && !inBackquotes) {
            body.substitutions.push_back(backquoted(scratch));
        } else if (c == '$') {
            dollar(inBackquotes, true, body, scratch);
        } else if (c == '\n') {
            copy();
            return;
        } else {
            copy();
        }
    }
}

}  // namespace glimmet::ShellScriptReading
