// The error that pipeline components raise for misuse and bad files, with a
// fixed English text.
#pragma once

#include <stdexcept>
#include <string>

class EACSException : public std::runtime_error {
public:
    explicit EACSException(const std::string& Message) : std::runtime_error(Message) {}
};

// An error of the input a writer reads from (a damaged or unreadable source),
// as opposed to one of the writer's own target.
class EACSReadError : public EACSException {
public:
    using EACSException::EACSException;
};

// Runs Read, passing any error it raises on as an EACSReadError with its text.
template <class ReadAction>
auto AsReadError(ReadAction&& Read)
{
    try {
        return Read();
    } catch (const EACSReadError&) {
        throw;
    } catch (const std::exception& e) {
        throw EACSReadError(e.what());
    }
}
