#include "engine/inverted_index.hpp"
