#include "engine/record_fields.hpp"
