#pragma once
// The web service's answers recorded for the tests (answers/), for a disc ID of the test's choice.

#include <string>

inline constexpr const char* TestDiscId = "xUp1F2NkfP8s8jaeFn_Av3jNEI4-";

// answers/<name> with every @DISCID@ replaced by discId.
std::string RecordedAnswer(const std::string& name, const std::string& discId = TestDiscId);

// The disc ID a request to the service asks for: <id> of /ws/2/discid/<id>?…; empty for another
// path.
std::string AskedDiscId(const std::string& target);
