#import <Foundation/Foundation.h>
/* A counter class
   with two methods. */
@interface Counter : NSObject {
@private
    int count;
}
- (void)increment;
+ (id)counterWithValue:(int)value;
@end

@implementation Counter
- (void)increment
{
    if (count < 10)
        count++;
    else {
        count = 0;
    }
}

+ (id)counterWithValue:(int)value
{
    Counter *c = [[self alloc] init];
    return c;
}
@end

int main(void)
{
    id p = @protocol(NSCopying);
    return x - 1;
}
