// The shape check of array arguments against their declared rank and bounds.
//
// The rules are those of the f2py runtime, in its three cases: the argument has fewer axes than
// declared (missing axes count as length 1), as many, or more (axes of length 1 are skipped, and
// the remaining ones are folded into the last declared bound). A free bound (-1) takes the
// argument's length; a fixed bound accepts an axis of the same length or of length 0 or 1, and the
// element count must agree at the end. A refusal is reported as one line on the standard error
// stream, in the runtime's formats, and no exception is set: the wrapper then raises its own error.
#include "arrays.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace vibrek {
namespace {

// Appends printf-formatted text to a line.
__attribute__((format(printf, 2, 3))) void append(std::string* line, const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (length > 0) {
    const std::size_t written = static_cast<std::size_t>(length);
    line->append(buffer, written < sizeof buffer ? written : sizeof buffer - 1);
  }
}

// Writes the finished line, in one piece, and reports the refusal.
bool refuse(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  return false;
}

long as_long(npy_intp value) { return static_cast<long>(value); }

// Fits an axis of length d to its bound: a fixed bound takes an axis of its own length or of length
// 0 or 1 (a fixed bound of 0 then becomes 1), a free bound (-1) takes the axis length. False when
// the axis does not fit a fixed bound.
bool axis_fits(npy_intp* bound, npy_intp d) {
  if (*bound < 0) {
    *bound = d;
    return true;
  }
  if (d > 1 && d != *bound) {
    return false;
  }
  if (*bound == 0) {
    *bound = 1;
  }
  return true;
}

// The argument has fewer axes than declared, e.g. a scalar for a free bound, or (2,) for (2, 2).
bool fit_fewer_axes(PyArrayObject* arr, int rank, npy_intp* dims, npy_intp arr_size) {
  const int nd = PyArray_NDIM(arr);
  npy_intp new_size = 1;
  for (int i = 0; i < nd; ++i) {
    const npy_intp d = PyArray_DIM(arr, i);
    if (!axis_fits(&dims[i], d != 0 ? d : 1)) {
      std::string line;
      append(&line, "%d-th dimension must be fixed to %ld but got %ld\n", i, as_long(dims[i]),
             as_long(d));
      return refuse(line);
    }
    new_size *= dims[i];
  }
  int free_axis = -1;
  for (int i = nd; i < rank; ++i) {
    if (dims[i] > 1) {
      std::string line;
      append(&line, "%d-th dimension must be %ld but got 0 (not defined).\n", i, as_long(dims[i]));
      return refuse(line);
    }
    if (free_axis < 0) {
      free_axis = i;
    } else {
      dims[i] = 1;
    }
  }
  if (free_axis >= 0) {
    dims[free_axis] = arr_size / new_size;
    new_size *= dims[free_axis];
  }
  if (new_size != arr_size) {
    std::string line;
    append(&line,
           "unexpected array size: new_size=%ld, got array with arr_size=%ld (maybe too many free "
           "indices)\n",
           as_long(new_size), as_long(arr_size));
    return refuse(line);
  }
  return true;
}

// The argument has as many axes as declared.
bool fit_same_axes(PyArrayObject* arr, int rank, npy_intp* dims, npy_intp arr_size) {
  npy_intp new_size = 1;
  for (int i = 0; i < rank; ++i) {
    const npy_intp d = PyArray_DIM(arr, i);
    if (!axis_fits(&dims[i], d)) {
      std::string line;
      append(&line, "%d-th dimension must be fixed to %ld but got %ld\n", i, as_long(dims[i]),
             as_long(d));
      return refuse(line);
    }
    new_size *= dims[i];
  }
  if (new_size != arr_size) {
    std::string line;
    append(&line, "unexpected array size: new_size=%ld, got array with arr_size=%ld\n",
           as_long(new_size), as_long(arr_size));
    return refuse(line);
  }
  return true;
}

// The argument has more axes than declared, e.g. (3, 4) for a free bound, or (1, 2, 2) for (2, 2).
bool fit_more_axes(PyArrayObject* arr, int rank, npy_intp* dims, npy_intp arr_size) {
  const int nd = PyArray_NDIM(arr);
  int effrank = 0;
  for (int i = 0; i < nd; ++i) {
    if (PyArray_DIM(arr, i) > 1) {
      ++effrank;
    }
  }
  if (dims[rank - 1] >= 0 && effrank > rank) {
    std::string line;
    append(&line, "too many axes: %d (effrank=%d), expected rank=%d\n", nd, effrank, rank);
    return refuse(line);
  }
  // The next axis longer than 1, or 1 when none is left.
  int j = 0;
  auto next_length = [&]() -> npy_intp {
    while (j < nd && PyArray_DIM(arr, j) < 2) {
      ++j;
    }
    return j < nd ? PyArray_DIM(arr, j++) : 1;
  };
  for (int i = 0; i < rank; ++i) {
    const npy_intp d = next_length();
    if (!axis_fits(&dims[i], d)) {
      std::string line;
      append(&line, "%d-th dimension must be fixed to %ld but got %ld (real index=%d)\n", i,
             as_long(dims[i]), as_long(d), j - 1);
      return refuse(line);
    }
  }
  for (int i = rank; i < nd; ++i) {
    dims[rank - 1] *= next_length();
  }
  npy_intp size = 1;
  for (int i = 0; i < rank; ++i) {
    size *= dims[i];
  }
  if (size != arr_size) {
    std::string line;
    append(&line,
           "unexpected array size: size=%ld, arr_size=%ld, rank=%d, effrank=%d, arr.nd=%d, dims=[",
           as_long(size), as_long(arr_size), rank, effrank, nd);
    for (int i = 0; i < rank; ++i) {
      append(&line, " %ld", as_long(dims[i]));
    }
    line += " ], arr.dims=[";
    for (int i = 0; i < nd; ++i) {
      append(&line, " %ld", as_long(PyArray_DIM(arr, i)));
    }
    line += " ]\n";
    return refuse(line);
  }
  return true;
}

}  // namespace

bool check_and_fix_dimensions(PyArrayObject* arr, int rank, npy_intp* dims) {
  const int nd = PyArray_NDIM(arr);
  const npy_intp arr_size = nd != 0 ? PyArray_SIZE(arr) : 1;
  if (rank > nd) {
    return fit_fewer_axes(arr, rank, dims, arr_size);
  }
  if (rank == nd) {
    return fit_same_axes(arr, rank, dims, arr_size);
  }
  return fit_more_axes(arr, rank, dims, arr_size);
}

}  // namespace vibrek
