// The error that pipeline components raise for misuse, with a fixed English text.
#pragma once

#include <stdexcept>
#include <string>

class EACSException : public std::runtime_error {
public:
    explicit EACSException(const std::string& Message) : std::runtime_error(Message) {}
};
