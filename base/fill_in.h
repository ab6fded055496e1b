// Fills the marks "%1", "%2", ... of a text (from the string table, or an
// engine sentence) with values: the one way every front end does it.
#pragma once

#include <initializer_list>
#include <string>

namespace emblemix {

// `text` with each "%k" (k from 1 to 9) replaced by the k-th of `values`;
// a mark without a value, and any other '%', stay as they are.
std::string FillIn(std::string text, std::initializer_list<std::string> values);

}  // namespace emblemix
