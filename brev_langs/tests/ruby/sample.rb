# A sample
require 'set'
module Shapes
  class Box < Base
    attr_reader :w
    def initialize(w)
      @w = w
      x = 5 if w
      if w > 3
        puts "big #{w}"
      elsif w < 0
        raise ArgumentError
      else
        y = w / 2 / 1
      end
    end

    def self.size
      [1, 2].each do |i|
        p i
      end
    end

    def ==(other)
      other.w == @w
    end
  end
end
=begin
embedded doc
=end
case x
when 1
  a
when 2
  b
end
text = <<EOS
  body
  EOS
words = %w(a (b) c)
re = %r{x(?#c)}
# comment \
continued
class Foo
  class << self
    def bar
    end
  end
  def baz; end
end
__END__
data
