class Box
  def empty?
    @n == 0
  end

  def save!
    true
  end

  def name=(v)
    @name = v
  end

  def self.build?(x)
    x
  end

  def ==(other)
    false
  end

  def !=(other)
    true
  end
end
