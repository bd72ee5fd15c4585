#include "matcher/automaton.hpp"
