# Words after "a." are method names: "other.class and" opens no class,
# "range.end" closes nothing.
class Attr
  def ==(other)
    self.class == other.class and
      name == other.name
  end

  def last(range)
    range.end
  end

  def hash
    1
  end
end
