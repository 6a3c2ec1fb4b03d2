"""The base of the package's result types: named fields that also unpack as a tuple does."""


class Result:
    """Named fields, read as attributes, that also unpack (and index) in their order.

    A subclass names its fields in ``_fields`` and as ``__slots__``; it is built from their values
    in that order, or by keyword.
    """

    __slots__ = ()
    _fields = ()

    def __init__(self, *values, **named):
        if len(values) > len(self._fields):
            raise TypeError('%s takes %d fields, got %d'
                            % (type(self).__name__, len(self._fields), len(values)))
        given = dict(zip(self._fields, values))
        for name, value in named.items():
            if name not in self._fields or name in given:
                raise TypeError('%s: unexpected or repeated field %r'
                                % (type(self).__name__, name))
            given[name] = value
        missing = [name for name in self._fields if name not in given]
        if missing:
            raise TypeError('%s: missing fields %s' % (type(self).__name__, ', '.join(missing)))
        for name in self._fields:
            object.__setattr__(self, name, given[name])

    def __setattr__(self, name, value):
        raise AttributeError('%s is read-only' % type(self).__name__)

    def __iter__(self):
        return (getattr(self, name) for name in self._fields)

    def __len__(self):
        return len(self._fields)

    def __getitem__(self, index):
        return tuple(self)[index]

    def __eq__(self, other):
        if type(other) is not type(self):
            return NotImplemented
        return tuple(self) == tuple(other)

    __hash__ = None  # the fields hold arrays

    def __repr__(self):
        return '%s(%s)' % (type(self).__name__,
                           ', '.join('%s=%r' % (name, getattr(self, name))
                                     for name in self._fields))

    def __reduce__(self):
        return type(self), tuple(self)

    def _replace(self, **changes):
        """A copy with the fields named replaced."""
        values = dict(zip(self._fields, self))
        values.update(changes)
        return type(self)(**values)
