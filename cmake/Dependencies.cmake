# External libraries: GMP with its C++ class interface.
find_path(GMPXX_INCLUDE_DIR gmpxx.h REQUIRED)
find_library(GMP_LIBRARY gmp REQUIRED)
find_library(GMPXX_LIBRARY gmpxx REQUIRED)
set(QORV_DEP_INCLUDES ${GMPXX_INCLUDE_DIR})
set(QORV_DEP_LIBS ${GMPXX_LIBRARY} ${GMP_LIBRARY})
