#pragma once

// Small fixture builders shared by the tests.
